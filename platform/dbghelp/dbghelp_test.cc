/*
 * Tests the stack walk and the symbol lookup together. A noinline helper captures and walks its
 * own stack, and the test then names the helper's frame and its own. It also checks the errors
 * before SymInitialize and after SymCleanup, name truncation, the end of a walk, and refusal of a
 * non-AMD64 machine type.
 */
#include "platform/dbghelp/dbghelp.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"

namespace {

struct Walk {
  std::vector<DWORD64> pcs;
};

// noinline keeps CaptureHere a frame of its own, so pcs[0] falls inside it and pcs[1] inside the
// test body.
__attribute__((noinline)) Walk CaptureHere() {
  Walk walk;
  CONTEXT context;
  RtlCaptureContext(&context);
  STACKFRAME64 frame;
  frame.AddrPC.Offset = context.Rip;
  while (StackWalk64(IMAGE_FILE_MACHINE_AMD64, nullptr, nullptr, &frame,
                     &context, nullptr, SymFunctionTableAccess64,
                     SymGetModuleBase64, nullptr)) {
    walk.pcs.push_back(frame.AddrPC.Offset);
  }
  asm volatile("" ::: "memory");  // Keeps the call above from being a tail.
  return walk;
}

// calloc adds max_name bytes past the struct, so Name has room for max_name characters, all
// zeroed. The deleter is free to match calloc.
std::unique_ptr<SYMBOL_INFO, void (*)(void*)> NewSymbol(ULONG max_name) {
  auto* symbol =
      static_cast<SYMBOL_INFO*>(std::calloc(1, sizeof(SYMBOL_INFO) + max_name));
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = max_name;
  return {symbol, std::free};
}

TEST(DbgHelpTest, WalksAndNamesTheCallersFrames) {
  Walk walk = CaptureHere();
  ASSERT_GE(walk.pcs.size(), 2u);

  auto symbol = NewSymbol(2000);
  DWORD64 displacement = 0;
  SetLastError(0);
  // Before SymInitialize, the lookup must fail with the error SymFromAddr sets for an
  // uninitialized handler.
  EXPECT_FALSE(SymFromAddr(nullptr, walk.pcs[0], &displacement, symbol.get()));
  EXPECT_EQ(GetLastError(), 6u);

  SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
  ASSERT_TRUE(SymInitialize(nullptr, nullptr, TRUE));
  ASSERT_TRUE(SymFromAddr(nullptr, walk.pcs[0], &displacement, symbol.get()));
  EXPECT_NE(std::string(symbol->Name).find("CaptureHere"), std::string::npos)
      << symbol->Name;
  EXPECT_GT(displacement, 0u);
  // The start that FunctionStart found plus the displacement must give back the walked address
  // exactly.
  EXPECT_EQ(symbol->Address + displacement, walk.pcs[0]);
  EXPECT_EQ(symbol->NameLen, std::string(symbol->Name).size());

  // The next frame is this test's body.
  ASSERT_TRUE(SymFromAddr(nullptr, walk.pcs[1], &displacement, symbol.get()));
  EXPECT_NE(std::string(symbol->Name).find("WalksAndNamesTheCallersFrames"),
            std::string::npos)
      << symbol->Name;

  // With room for 5, four characters and a NUL are copied, while NameLen still reports the full
  // name's length.
  auto small = NewSymbol(5);
  ASSERT_TRUE(SymFromAddr(nullptr, walk.pcs[1], nullptr, small.get()));
  EXPECT_EQ(std::string(small->Name).size(), 4u);
  EXPECT_GT(small->NameLen, 4u);

  SetLastError(0);
  EXPECT_FALSE(SymFromAddr(nullptr, 0, &displacement, symbol.get()));
  EXPECT_EQ(GetLastError(), 126u);
  EXPECT_TRUE(SymCleanup(nullptr));
  // After the only SymCleanup the counter is back at 0, so lookups fail again.
  EXPECT_FALSE(SymFromAddr(nullptr, walk.pcs[0], &displacement, symbol.get()));
}

TEST(DbgHelpTest, AWalkEndsAndRefusesOtherMachines) {
  CONTEXT context;
  RtlCaptureContext(&context);
  STACKFRAME64 frame;
  // A machine type other than IMAGE_FILE_MACHINE_AMD64 is refused before the walk moves.
  EXPECT_FALSE(StackWalk64(0x14c, nullptr, nullptr, &frame, &context, nullptr,
                           nullptr, nullptr, nullptr));
  int frames = 0;
  while (StackWalk64(IMAGE_FILE_MACHINE_AMD64, nullptr, nullptr, &frame,
                     &context, nullptr, nullptr, nullptr, nullptr)) {
    ++frames;
  }
  // Each recorded frame is handed out exactly once, and the last one has no return address.
  EXPECT_EQ(frames, context.frame_count);
  EXPECT_EQ(frame.AddrReturn.Offset, 0u);
  EXPECT_FALSE(StackWalk64(IMAGE_FILE_MACHINE_AMD64, nullptr, nullptr, &frame,
                           &context, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

// The runtime's interfaces keep its defaults, and its small value types
// behave as the handlers expect of them.
#include <string>

#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_menu_model.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_request.h"
#include "platform/cef/cef_task.h"

namespace {

// Overrides nothing, so every call below reaches the interfaces' own defaults.
class PlainApp : public CefApp {
  IMPLEMENT_REFCOUNTING(PlainApp);
};
class PlainClient : public CefClient {
  IMPLEMENT_REFCOUNTING(PlainClient);
};
// One object behind several interfaces shares one count, as a client that
// is its own handlers does.
class AllInOne : public CefClient,
                 public CefLifeSpanHandler,
                 public CefRequestHandler,
                 public CefResourceRequestHandler,
                 public CefLoadHandler,
                 public CefContextMenuHandler,
                 public CefBrowserProcessHandler,
                 public CefRenderProcessHandler {
  IMPLEMENT_REFCOUNTING(AllInOne);
};

TEST(CefInterfacesTest, DefaultsAreTheRuntimes) {
  CefRefPtr<PlainApp> app = new PlainApp();
  EXPECT_EQ(app->GetBrowserProcessHandler(), nullptr);
  EXPECT_EQ(app->GetRenderProcessHandler(), nullptr);
  EXPECT_EQ(app->GetResourceBundleHandler(), nullptr);

  CefRefPtr<PlainClient> client = new PlainClient();
  EXPECT_EQ(client->GetContextMenuHandler(), nullptr);
  EXPECT_EQ(client->GetLifeSpanHandler(), nullptr);
  EXPECT_EQ(client->GetLoadHandler(), nullptr);
  EXPECT_EQ(client->GetRequestHandler(), nullptr);
  // The client's default does not handle a process message.
  EXPECT_FALSE(client->OnProcessMessageReceived(
      nullptr, nullptr, PID_RENDERER, CefProcessMessage::Create("x")));

  CefRefPtr<AllInOne> all = new AllInOne();
  CefRefPtr<CefClient> as_client = all.get();
  CefRefPtr<CefLifeSpanHandler> as_life = all.get();
  // The two interface pointers add to the same count as `all`, so it holds more than one
  // reference.
  EXPECT_FALSE(all->HasOneRef());
  CefWindowInfo info;
  CefRefPtr<CefClient> popup_client;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra;
  // Each handler default below is called with null or empty arguments and must give false, null or
  // RV_CONTINUE.
  EXPECT_FALSE(all->OnBeforePopup(nullptr, nullptr, "u", "", WOD_NEW_POPUP,
                                  true, CefPopupFeatures(), info, popup_client,
                                  settings, extra, nullptr));
  EXPECT_FALSE(all->DoClose(nullptr));
  EXPECT_FALSE(all->OnBeforeBrowse(nullptr, nullptr, CefRequest::Create(),
                                   false, false));
  EXPECT_FALSE(
      all->OnOpenURLFromTab(nullptr, nullptr, "u", WOD_NEW_POPUP, false));
  bool disable = false;
  EXPECT_EQ(all->GetResourceRequestHandler(nullptr, nullptr, nullptr, true,
                                           false, "", disable),
            nullptr);
  EXPECT_EQ(all->OnBeforeResourceLoad(nullptr, nullptr, nullptr, nullptr),
            RV_CONTINUE);
  EXPECT_FALSE(
      all->RunContextMenu(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(all->OnContextMenuCommand(nullptr, nullptr, nullptr, 1, 0));
  EXPECT_FALSE(
      all->RunQuickMenu(nullptr, nullptr, CefPoint(), CefSize(), 0, nullptr));
  EXPECT_FALSE(all->OnQuickMenuCommand(nullptr, nullptr, 1, 0));
  EXPECT_EQ(all->GetDefaultClient(), nullptr);
  // Qualified, since CefClient and CefRenderProcessHandler both declare GetLoadHandler and
  // OnProcessMessageReceived, and an unqualified call would be ambiguous.
  EXPECT_EQ(all->CefRenderProcessHandler::GetLoadHandler(), nullptr);
  EXPECT_FALSE(all->CefRenderProcessHandler::OnProcessMessageReceived(
      nullptr, nullptr, PID_BROWSER, nullptr));
}

TEST(CefInterfacesTest, SettingsStartAtZero) {
  CefSettings settings;
  EXPECT_FALSE(settings.no_sandbox);
  EXPECT_FALSE(settings.command_line_args_disabled);
  EXPECT_EQ(settings.background_color, 0u);
  // Every string field of the settings, checked through pointers in one loop.
  for (const CefString* text :
       {&settings.javascript_flags, &settings.log_file,
        &settings.root_cache_path, &settings.cache_path, &settings.locale,
        &settings.accept_language_list}) {
    EXPECT_TRUE(text->empty());
  }
  CefMessageRouterConfig config;
  EXPECT_EQ(config.js_query_function.ToString(), "cefQuery");
  EXPECT_EQ(config.js_cancel_function.ToString(), "cefQueryCancel");
}

TEST(CefInterfacesTest, ConstantsHaveTheRuntimesValues) {
  struct Case {
    int value;
    int expected;
  };
  // Enum values are converted to int, so one table covers every enum and the negative error codes.
  const Case cases[] = {
      {TT_LINK, 0},
      {TT_EXPLICIT, 1},
      {TT_RELOAD, 8},
      {RT_MAIN_FRAME, 0},
      {RT_SUB_FRAME, 1},
      {RT_XHR, 13},
      {RV_CANCEL, 0},
      {RV_CONTINUE, 1},
      {TS_PROCESS_CRASHED, 2},
      {ERR_ABORTED, -3},
      {ERR_NETWORK_CHANGED, -21},
      {ERR_CONNECTION_REFUSED, -102},
      {ERR_NAME_NOT_RESOLVED, -105},
      {ERR_INTERNET_DISCONNECTED, -106},
      {ERR_NETWORK_IO_SUSPENDED, -331},
      {TID_UI, 0},
      {TID_FILE_USER_BLOCKING, 3},
      {TID_IO, 5},
      {TID_RENDERER, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected);
  EXPECT_STREQ(CefErrorCodeName(ERR_NAME_NOT_RESOLVED),
               "ERR_NAME_NOT_RESOLVED");
  // -999 is no known code, so the name falls back to ERR_FAILED.
  EXPECT_STREQ(CefErrorCodeName(static_cast<cef_errorcode_t>(-999)),
               "ERR_FAILED");
}

TEST(CefInterfacesTest, HeaderMapIsAMultimap) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  CefRequest::HeaderMap headers;
  headers.emplace("Authorization", "Bearer a");
  request->SetHeaderMap(headers);
  // GetHeaderMap replaces the map's contents: had it appended, this read-back plus the next
  // emplace would give three entries, not the two expected.
  request->GetHeaderMap(headers);
  headers.emplace("Authorization", "Bearer b");
  request->SetHeaderMap(headers);
  request->GetHeaderMap(headers);
  EXPECT_EQ(headers.count("Authorization"), 2u);
  // Lookup ignores case and returns the first of the duplicate values.
  EXPECT_EQ(request->GetHeaderByName("authorization").ToString(), "Bearer a");
  // With overwrite true, every "Authorization" entry is replaced whatever its case, leaving a
  // single one.
  request->SetHeaderByName("AUTHORIZATION", "Bearer c", true);
  request->GetHeaderMap(headers);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers.begin()->second.ToString(), "Bearer c");
  // Each request made gets its own identifier.
  EXPECT_NE(request->GetIdentifier(), CefRequest::Create()->GetIdentifier());
}

TEST(CefInterfacesTest, ListValuesAndMessages) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("name");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, 7);
  // Setting index 2 on a one-entry list grows it to three, leaving index 1 null; index 9 lies past
  // the end, hence VTYPE_INVALID.
  args->SetString(2, "text");
  EXPECT_EQ(args->GetSize(), 3u);
  EXPECT_EQ(args->GetType(1), VTYPE_NULL);
  EXPECT_EQ(args->GetType(9), VTYPE_INVALID);
  EXPECT_EQ(args->GetString(0).ToString(), "");  // Another kind: zero.
  // The copy is deep: changing the original's argument 0 to 8 afterwards leaves the copy at 7.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  args->SetInt(0, 8);
  EXPECT_EQ(copy->GetArgumentList()->GetInt(0), 7);
  EXPECT_EQ(copy->GetArgumentList()->GetString(2).ToString(), "text");
  EXPECT_EQ(copy->GetName().ToString(), "name");
}

TEST(CefInterfacesTest, MenuModel) {
  CefRefPtr<CefMenuModel> menu = CefMenuModel::Create();
  menu->AddItem(MENU_ID_BACK, "Back");
  // A separator counts as an item, so the count is three and, once Back is removed, Reload sits at
  // index 1.
  menu->AddSeparator();
  menu->AddItem(MENU_ID_RELOAD, "Reload");
  EXPECT_EQ(menu->GetCount(), 3u);
  EXPECT_TRUE(menu->Remove(MENU_ID_BACK));
  // Removing an id no longer present returns false.
  EXPECT_FALSE(menu->Remove(MENU_ID_BACK));
  EXPECT_EQ(menu->GetCommandIdAt(1), MENU_ID_RELOAD);
  // An index past the end gives -1.
  EXPECT_EQ(menu->GetCommandIdAt(5), -1);
  EXPECT_TRUE(menu->Clear());
  EXPECT_EQ(menu->GetCount(), 0u);
}

}  // namespace

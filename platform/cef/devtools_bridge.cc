/*
 * Builds the page side of the message routers and translates between its posts and process
 * messages. BridgeScript makes a script that, for each remembered config, defines a query and a
 * cancel function on globalThis. Those functions post JSON through the binding and keep pending
 * requests keyed by "message:id". BridgeMessageFromPage checks each post and turns it into a
 * process message with the document's context id first. BridgeDeliveryScript turns a browser-side
 * answer into a call of the script's __ksBridgeDeliver, which finds the pending request and runs
 * its callback.
 */
#include "platform/cef/devtools_bridge.h"

#include <climits>
#include <cstdint>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "platform/cef/devtools_pipe.h"

namespace platform_cef::devtools {
namespace {

// Compact JSON string text is also a valid JavaScript string literal. The replace handler
// substitutes invalid UTF-8 instead of throwing.
std::string Quote(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A request id the page gave: a positive 32-bit integer.
bool RequestId(const Json& value, int* id) {
  if (!value.is_number_integer()) return false;
  // Read as 64-bit so an out-of-range value such as 2147483648 is rejected instead of wrapping.
  // Ids below 1 are refused because the script numbers requests from 1.
  const std::int64_t number = value.get<std::int64_t>();
  if (number < 1 || number > INT_MAX) return false;
  *id = static_cast<int>(number);
  return true;
}

// Returns early when __ksBridgeDeliver already exists, so a second run cannot reset pending. The
// definitions are non-writable and non-configurable, so the page cannot replace them. A persistent
// query stays pending after a success, while a failure always removes it. A cancel of an id that
// is not pending posts nothing.
constexpr char kScript[] = R"JS((() => {
  if (Object.prototype.hasOwnProperty.call(globalThis, '__ksBridgeDeliver')) return;
  const binding = globalThis[$BINDING];
  if (typeof binding !== 'function') return;
  const post = (n, a) => binding(JSON.stringify({n: n, a: a}));
  const pending = new Map();
  let nextId = 1;
  const define = (name, value) => Object.defineProperty(
      globalThis, name, {value: value, writable: false, configurable: false});
  for (const r of $CONFIGS) {
    define(r.q, function(query) {
      if (!query || typeof query !== 'object' ||
          typeof query.request !== 'string') {
        throw new TypeError('Invalid query: an object with a request string');
      }
      const id = nextId++;
      const persistent = !!query.persistent;
      pending.set(r.qm + ':' + id, {persistent: persistent,
          onSuccess: query.onSuccess, onFailure: query.onFailure});
      post(r.qm, [id, query.request, persistent]);
      return id;
    });
    define(r.c, function(id) {
      const key = r.qm + ':' + id;
      if (!pending.has(key)) return;
      pending.delete(key);
      post(r.cm, [id]);
    });
  }
  define('__ksBridgeDeliver', (name, args) => {
    const key = name + ':' + args[0];
    const query = pending.get(key);
    if (!query) return;
    if (args[1]) {
      if (!query.persistent) pending.delete(key);
      if (typeof query.onSuccess === 'function') query.onSuccess(args[2]);
    } else {
      pending.delete(key);
      if (typeof query.onFailure === 'function') query.onFailure(args[2], args[3]);
    }
  });
})();)JS";

}  // namespace

std::string BridgeScript(const std::string& binding,
                         const std::vector<router::RememberedConfig>& configs) {
  Json list = Json::array();
  for (const router::RememberedConfig& config : configs) {
    list.push_back({{"q", config.query_function},
                    {"c", config.cancel_function},
                    {"qm", config.query_message},
                    {"cm", config.cancel_message}});
  }
  // $BINDING becomes a quoted string, so the script reads globalThis["<binding>"]. $CONFIGS
  // becomes a JSON array literal of {q, c, qm, cm} objects.
  return absl::StrReplaceAll(
      kScript, {{"$BINDING", Quote(binding)},
                {"$CONFIGS",
                 list.dump(-1, ' ', false, Json::error_handler_t::replace)}});
}

CefRefPtr<CefProcessMessage> BridgeMessageFromPage(
    std::string_view payload, int context,
    const std::vector<router::RememberedConfig>& configs) {
  std::optional<Json> post = ParseMessage(payload);
  if (!post) return nullptr;
  const std::string name = StringField(*post, "n");
  auto args = post->find("a");
  // A post needs a non-empty "n" and an array "a"; anything else gives null.
  if (name.empty() || args == post->end() || !args->is_array()) return nullptr;
  // The first config whose query or cancel message equals the name decides the result. Within each
  // config, the query message is checked before the cancel message.
  for (const router::RememberedConfig& config : configs) {
    if (name == config.query_message) {
      int id = 0;
      // Example: a post with "a" of [3, "x", true] gives the argument list (context, 3, "x",
      // true). [3, "x"] or [0, "x", true] gives null.
      if (args->size() != 3 || !RequestId((*args)[0], &id) ||
          !(*args)[1].is_string() || !(*args)[2].is_boolean()) {
        return nullptr;
      }
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      list->SetInt(0, context);
      list->SetInt(1, id);
      list->SetString(2, (*args)[1].get_ref<const std::string&>());
      list->SetBool(3, (*args)[2].get<bool>());
      return message;
    }
    if (name == config.cancel_message) {
      int id = 0;
      if (args->size() != 1 || !RequestId((*args)[0], &id)) return nullptr;
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
      message->GetArgumentList()->SetInt(0, context);
      message->GetArgumentList()->SetInt(1, id);
      return message;
    }
  }
  // A name that no config uses gives null.
  return nullptr;
}

std::optional<std::string> BridgeDeliveryScript(
    const CefRefPtr<CefProcessMessage>& message, int* context) {
  if (!message) return std::nullopt;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // An answer is [context, id, success, ...]. A success adds a response string at 3; a failure
  // adds an int code at 3 and a string at 4.
  if (args->GetSize() < 4 || args->GetType(0) != VTYPE_INT ||
      args->GetType(1) != VTYPE_INT || args->GetType(2) != VTYPE_BOOL) {
    return std::nullopt;
  }
  Json list = Json::array();
  list.push_back(args->GetInt(1));
  if (args->GetBool(2)) {
    if (args->GetType(3) != VTYPE_STRING) return std::nullopt;
    list.push_back(true);
    list.push_back(args->GetString(3).ToString());
  } else {
    if (args->GetSize() < 5 || args->GetType(3) != VTYPE_INT ||
        args->GetType(4) != VTYPE_STRING) {
      return std::nullopt;
    }
    list.push_back(false);
    list.push_back(args->GetInt(3));
    list.push_back(args->GetString(4).ToString());
  }
  *context = args->GetInt(0);
  // Example: (7, 3, true, "ok") named "m" gives __ksBridgeDeliver("m", [3,true,"ok"]) for context
  // 7. The existence guard keeps documents without the bridge script from throwing.
  return absl::StrCat(
      "globalThis.__ksBridgeDeliver && globalThis.__ksBridgeDeliver(",
      Quote(message->GetName().ToString()), ", ",
      list.dump(-1, ' ', false, Json::error_handler_t::replace), ")");
}

}  // namespace platform_cef::devtools

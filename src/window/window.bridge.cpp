#include "window/window.bridge.hpp"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.hpp"
#include "base/base.glib.hpp"
#include "base/base.json_read.hpp"
#include "commands/commands.hpp"
#include "window/window.dialogs.hpp"

namespace varnelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kHandlerName = "varnelo";
constexpr const char* kBridgeWorld = "varnelo-bridge";

// Page world, top frame: the invoke entry. Arguments travel as one JSON text.
constexpr const char* kPageScript = R"JS((() => {
  if (window.top !== window || window.__VARNELO_IPC__) return;
  const pending = new Map();
  let nextId = 1;
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.__varnelo !== 'reply') return;
    const call = pending.get(data.id);
    if (!call) return;
    pending.delete(data.id);
    let answer;
    try { answer = JSON.parse(data.reply); } catch (_) { call.reject('Malformed reply from the host'); return; }
    if (answer.ok) call.resolve(answer.value); else call.reject(answer.error);
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    let payload;
    try {
      payload = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      reject(String(error && error.message ? error.message : error));
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject });
    window.postMessage({ __varnelo: 'call', id, payload }, '*');
  });
  Object.defineProperty(window, '__VARNELO_IPC__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";

// Bridge world, top frame: forwards the page's calls to the handler.
constexpr const char* kRelayScript = R"JS((() => {
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnelo;
  if (!handler) return;
  const answer = (id, reply) => window.postMessage({ __varnelo: 'reply', id, reply }, '*');
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.__varnelo !== 'call') return;
    if (typeof data.id !== 'number' || typeof data.payload !== 'string') return;
    handler.postMessage(data.payload).then(
      (reply) => answer(data.id, String(reply)),
      (error) => answer(data.id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) })));
  });
})();)JS";

// The longest string the page's engine can hold (UTF-16 units; a UTF-8 text of at most this
// many bytes always fits). A longer one aborts the whole process when it is created.
constexpr std::size_t kMaxPageString = std::numeric_limits<std::int32_t>::max();

std::string envelope(const CommandReply& r) {
  if (r.ok && r.text.size() > kMaxPageString - 32)
    return envelope(
        {false, "Sending the reply to the page failed: " + std::to_string(r.text.size()) +
                    " bytes is more than the page can hold"});
  if (r.ok)
    return "{\"ok\":true,\"value\":" + (r.text.empty() ? std::string("null") : r.text) + "}";
  return "{\"ok\":false,\"error\":" +
         json(r.text).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

void on_main_thread(std::function<void()> fn);

// The reply channel of one invocation; answers at most once, on the main thread.
struct ReplyTarget {
  GObjectPtr<JSCContext> context;
  GHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  bool answered = false;
  void send(const CommandReply& r) {
    if (answered) return;
    answered = true;
    std::string text = envelope(r);
    auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }

  // A worker may hold the last reference: the WebKit and JSC objects are released on
  // the main thread all the same.
  static std::shared_ptr<ReplyTarget> make() {
    return std::shared_ptr<ReplyTarget>(new ReplyTarget,
                                        [](ReplyTarget* t) { on_main_thread([t] { delete t; }); });
  }
};

void on_main_thread(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

MessageKind message_kind(const ArgReader& in) {
  auto kind = in.optional_text("kind");
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::info;
}

}  // namespace

struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
  struct Call {
    std::string name;
    json args;
    std::shared_ptr<ReplyTarget> target;
    // webdav_sync: the text of its arguments, read by the command itself.
    std::optional<std::string> args_text;
  };

  const AppDefinition& app;
  WebKitWebView* view;
  GtkWindow* window;
  GObjectPtr<WebKitUserContentManager> manager;
  CommandEnvironment env;
  std::deque<Call> queue;
  bool busy = false;
  bool pumping = false;
  gulong handler_id = 0;

  Impl(const AppDefinition& a, WebKitWebView* v, GtkWindow* w) : app(a), view(v), window(w) {}

  PageContext caller_context() const {
    const char* uri = webkit_web_view_get_uri(view);
    return page_context_of(uri ? uri : "", app.app_origin);
  }

  bool caller_allowed() const {
    PageContext c = caller_context();
    return c == PageContext::app || (c == PageContext::dev_server && app.development_build);
  }

  // Never logs the arguments: they carry passwords and whole databases.
  void receive(JSCValue* value, WebKitScriptMessageReply* reply) {
    if (!caller_allowed()) {
      webkit_script_message_reply_return_error_message(
          reply, "The bridge answers only the app's own page");
      return;
    }
    std::shared_ptr<ReplyTarget> target;
    try {
      target = ReplyTarget::make();
      target->context = retain(jsc_value_get_context(value));
      target->reply.reset(webkit_script_message_reply_ref(reply));
      accept(value, target);
    } catch (const std::exception& e) {
      if (target && target->answered) return;
      if (target) target->answered = true;
      webkit_script_message_reply_return_error_message(reply, e.what());
    }
  }

  void accept(JSCValue* value, const std::shared_ptr<ReplyTarget>& target) {
    if (!jsc_value_is_string(value)) {
      target->send({false, "Malformed invocation"});
      return;
    }
    GCharPtr text(jsc_value_to_string(value));
    if (std::strstr(text.get(), "webdav_sync")) {
      std::string owned(text.get());
      if (auto raw = scan_invocation(owned); raw && raw->cmd == "webdav_sync") {
        owned = raw->args_size ? owned.substr(raw->args_offset, raw->args_size) : "{}";
        queue.push_back(Call{raw->cmd, json(), target, std::move(owned)});
        pump();
        return;
      }
    }
    json message = read_json(text.get()).value_or(json());
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      target->send({false, "Malformed invocation"});
      return;
    }
    // The argument object is parsed once here and handed on as it is: it can hold a
    // whole database as Base64.
    Call call{message["cmd"].get<std::string>(), json::object(), target, std::nullopt};
    if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
    queue.push_back(std::move(call));
    pump();
  }

  void pump() {
    if (pumping) return;
    pumping = true;
    while (!busy && !queue.empty()) {
      Call call = std::move(queue.front());
      queue.pop_front();
      busy = true;
      const bool holds_queue = call.name != "webdav_sync";
      std::weak_ptr<Impl> weak = weak_from_this();
      auto target = call.target;
      try {
        start(call, [weak, target, holds_queue](CommandReply r) {
          on_main_thread([weak, target, holds_queue, r = std::move(r)] {
            auto self = weak.lock();
            if (!self) return;
            if (holds_queue && target->answered) return;  // the queue was already freed
            target->send(r);
            if (holds_queue) {
              self->busy = false;
              self->pump();
            }
          });
        });
      } catch (const std::exception& e) {
        // Out of memory on a huge payload, say: the call fails, the window lives on.
        if (!target->answered) {
          target->send(
              {false, std::string("The host could not run ") + call.name + ": " + e.what()});
          if (holds_queue) busy = false;
        }
      }
      if (!holds_queue) busy = false;
    }
    pumping = false;
  }

  void start(const Call& call, ReplyFn reply) {
    const std::string& name = call.name;
    if (name.rfind("plugin:", 0) == 0) {
      run_service(name, call.args, std::move(reply));
      return;
    }
    if (call.args_text) {
      dispatch(name, *call.args_text, env, reply);
      return;
    }
    if (!dispatch_parsed(name, call.args, env, reply))
      reply(failure_reply(command_not_found_text(name)));
  }

  void run_service(const std::string& name, const json& call_args, ReplyFn reply) {
    AclDecision acl =
        check_service_call(name, {app.main_window.label, caller_context(), app.development_build});
    if (!acl.allowed) {
      reply(failure_reply(acl.refusal));
      return;
    }
    const json args = call_args.is_object() ? call_args : json::object();
    ArgReader in(name, args);
    if (name == "plugin:dialog|open") {
      ChooserOptions options{in.optional_text("title"), in.optional_flag("directory"),
                             in.optional_flag("multiple")};
      bool multiple = options.multiple;
      show_chooser(window, options, [reply, multiple](std::vector<std::string> paths) {
        ordered_json result = nullptr;
        if (!paths.empty()) result = multiple ? ordered_json(paths) : ordered_json(paths.front());
        reply(success_reply(result));
      });
      return;
    }
    if (name == "plugin:dialog|message" || name == "plugin:dialog|confirm") {
      const std::string* message = in.expect_text("message");
      if (!message) {
        reply(failure_reply(in.error()));
        return;
      }
      std::string title = in.optional_text("title").value_or(app.product_name);
      if (name == "plugin:dialog|message")
        show_message(window, title, *message, message_kind(in),
                     [reply] { reply(success_reply(nullptr)); });
      else
        show_confirm(window, title, *message, message_kind(in),
                     [reply](bool yes) { reply(success_reply(yes)); });
      return;
    }
    if (auto done = run_service_command(name, args, acl.scope, app, home_folder())) {
      reply(std::move(*done));
      return;
    }
    reply(failure_reply(acl_refusal_text(name)));
  }
};

Bridge::Bridge(const AppDefinition& app, WebKitWebView* view, GtkWindow* window)
    : impl_(std::make_shared<Impl>(app, view, window)) {
  Impl& d = *impl_;
  d.manager = retain(webkit_web_view_get_user_content_manager(view));
  d.env.hold_open_workspace = true;  // one window per workspace
  d.env.webdav_sync = webdav_sync_on_worker();
  d.env.pick_folder = [window](std::function<void(std::optional<std::string>)> done) {
    show_chooser(window, {}, [done](std::vector<std::string> paths) {
      done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
    });
  };

  std::vector<std::string> patterns{app.app_origin + "/*"};
  if (app.development_build)
    for (const char* dev : kDevOrigins) patterns.push_back(std::string(dev) + "/*");
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);

  using UserScriptPtr = GHandle<WebKitUserScript, webkit_user_script_unref>;
  UserScriptPtr page(webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                            allow.data(), nullptr));
  UserScriptPtr relay(webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow.data(), nullptr));
  webkit_user_content_manager_add_script(d.manager.get(), relay.get());
  webkit_user_content_manager_add_script(d.manager.get(), page.get());

  webkit_user_content_manager_register_script_message_handler_with_reply(
      d.manager.get(), kHandlerName, kBridgeWorld);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  d.handler_id =
      g_signal_connect(d.manager.get(), signal.c_str(),
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                         static_cast<Impl*>(data)->receive(value, reply);
                         return TRUE;
                       }),
                       &d);
}

Bridge::~Bridge() {
  if (impl_->handler_id) g_signal_handler_disconnect(impl_->manager.get(), impl_->handler_id);
  webkit_user_content_manager_unregister_script_message_handler_in_world(
      impl_->manager.get(), kHandlerName, kBridgeWorld);
}

}  // namespace varnelo

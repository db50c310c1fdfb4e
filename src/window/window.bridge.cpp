#include "window/window.bridge.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "base/base.glib.hpp"
#include "base/base.json_read.hpp"
#include "base/base.memory.hpp"
#include "commands/commands.hpp"
#include "sync/sync.hpp"
#include "window/window.dialogs.hpp"
#include "window/window.file_work.hpp"
#include "window/window.test_hooks.hpp"

namespace varnelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kHandlerName = "varnelo";
constexpr const char* kBridgeWorld = "varnelo-bridge";

// Page world, top frame: the invoke entry. A call travels as one JSON text, handed to the
// bridge world in an event on the window: a string in an event crosses between worlds as it
// is, where window.postMessage would copy it twice (a database is tens of megabytes). A reply
// comes the same way, or as its pieces and then their count; the text of those is never made
// whole: each string in it longer than LONG is cut out as the slices of the pieces it spans
// (given as one string made of them, or with the option `pieces` as {pieces}), and only the
// rest is parsed, with the page's turns between the steps.
constexpr const char* kPageScript = R"JS((() => {
  if (window.top !== window || window.__VARNELO_IPC__) return;
  const pending = new Map();
  let nextId = 1;
  const MALFORMED = 'Malformed reply from the host';
  const LONG = 1 << 20;
  const settle = (call, answer) => {
    if (!answer || typeof answer !== 'object') call.reject(MALFORMED);
    else if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
  };
  window.addEventListener('varnelo-reply', (event) => {
    const id = Number(event.lastEventId);
    const call = pending.get(id);
    if (!call || typeof event.data !== 'string') return;
    pending.delete(id);
    let answer;
    try { answer = JSON.parse(event.data); } catch (_) { call.reject(MALFORMED); return; }
    settle(call, answer);
  });
  const turn = () => new Promise((resolve) => setTimeout(resolve, 0));
  // The backslashes right before unit `at` of piece `i` (a run may begin in an earlier piece).
  const backslashes = (pieces, i, at) => {
    let n = 0;
    for (;;) {
      while (at > 0 && pieces[i].charCodeAt(at - 1) === 92) { n++; at--; }
      if (at > 0 || i === 0) return n;
      at = pieces[--i].length;
    }
  };
  const between = (pieces, i, a, j, b) =>
    i === j ? [pieces[i].slice(a, b)] : [pieces[i].slice(a), ...pieces.slice(i + 1, j), pieces[j].slice(0, b)];
  const readPieces = async (pieces, keep) => {
    const marker = '\u0000' + Math.random().toString(36).slice(2) + '#';
    const rest = [];
    const longs = [];
    let since = performance.now();
    const pause = async () => {
      if (performance.now() - since < 20) return;
      await turn();
      since = performance.now();
    };
    let i = 0, at = 0; // where the scan goes on
    let ci = 0, ca = 0; // where the text not yet kept begins
    let bi = -1, ba = -1; // the first backslash of piece bi at or after the last look (-1: none)
    const backslashFrom = (j, from) => {
      if (bi !== j || (ba >= 0 && ba < from)) { bi = j; ba = pieces[j].indexOf('\\', from); }
      return ba;
    };
    while (i < pieces.length) {
      const open = pieces[i].indexOf('"', at);
      if (open < 0) { i++; at = 0; await pause(); continue; }
      // The string's closing quote: the next one after an even run of backslashes.
      let j = i, from = open + 1, escapes = false, close;
      for (;;) {
        if (j >= pieces.length) throw new Error(MALFORMED);
        const p = pieces[j];
        close = p.indexOf('"', from);
        const end = close < 0 ? p.length : close;
        if (!escapes) { const b = backslashFrom(j, from); escapes = b >= 0 && b < end; }
        if (close < 0) { j++; from = 0; continue; }
        if (escapes && backslashes(pieces, j, close) % 2) { from = close + 1; continue; }
        break;
      }
      let length = close - open - 1;
      for (let k = i; k < j; k++) length += pieces[k].length;
      if (length >= LONG) {
        rest.push(...between(pieces, ci, ca, i, open), JSON.stringify(marker + longs.length));
        longs.push({ slices: between(pieces, i, open + 1, j, close).filter((s) => s.length), escapes });
        ci = j; ca = close + 1;
      }
      i = j; at = close + 1;
      await pause();
    }
    if (ci < pieces.length) rest.push(...between(pieces, ci, ca, pieces.length - 1, pieces[pieces.length - 1].length));
    const text = rest.join('');
    if (!longs.length) { await turn(); return JSON.parse(text); }
    const values = [];
    for (const { slices, escapes } of longs) {
      await turn();
      const value = escapes ? JSON.parse('"' + slices.join('') + '"') : null;
      if (keep) values.push({ pieces: value === null ? slices : [value] });
      else values.push(value === null ? slices.reduce((whole, s) => whole + s, '') : value);
    }
    await turn();
    return JSON.parse(text, (_, value) =>
      typeof value === 'string' && value.startsWith(marker) ? values[Number(value.slice(marker.length))] : value);
  };
  window.addEventListener('varnelo-reply-piece', (event) => {
    const call = pending.get(Number(event.lastEventId));
    if (call && typeof event.data === 'string') call.pieces.push(event.data);
  });
  window.addEventListener('varnelo-reply-pieces', (event) => {
    const id = Number(event.lastEventId);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const pieces = call.pieces;
    call.pieces = [];
    if (!pieces.length || String(pieces.length) !== event.data) { call.reject(MALFORMED); return; }
    readPieces(pieces, call.keep).then((answer) => settle(call, answer), () => call.reject(MALFORMED));
  });
  // With the option `pieces`, a {pieces} among the arguments is a text in those pieces: the
  // call goes as the parts of its text, each piece escaped in a step of its own, and never as
  // one string. Calls reach the bridge in the order they were made: while one is being cut,
  // those after it wait.
  const isPieces = (v) =>
    !!v && typeof v === 'object' && Array.isArray(v.pieces) && v.pieces.every((p) => typeof p === 'string');
  const toBridge = (id, parts) => {
    if (typeof parts === 'string') {
      window.dispatchEvent(new MessageEvent('varnelo-call', { data: parts, lastEventId: String(id) }));
      return;
    }
    for (const part of parts)
      window.dispatchEvent(new MessageEvent('varnelo-call-piece', { data: part, lastEventId: String(id) }));
    window.dispatchEvent(new MessageEvent('varnelo-call-pieces', { data: String(parts.length), lastEventId: String(id) }));
  };
  const partsOf = async (text, longs, marker) => {
    const parts = [];
    let at = 0;
    let lead = ''; // the closing quote of the text before
    let since = performance.now();
    for (let n = 0; n < longs.length; n++) {
      const token = JSON.stringify(marker + n);
      const where = text.indexOf(token, at);
      if (where < 0) throw new Error('The call could not be cut');
      parts.push(lead + text.slice(at, where) + '"');
      for (const piece of longs[n]) {
        if (performance.now() - since > 20) { await turn(); since = performance.now(); }
        if (piece.length) parts.push(JSON.stringify(piece).slice(1, -1));
      }
      at = where + token.length;
      lead = '"';
    }
    parts.push(lead + text.slice(at));
    return parts;
  };
  let cutting = null; // the cut of a call in pieces; calls made meanwhile go after it
  const invoke = (cmd, args, options) => new Promise((resolve, reject) => {
    const longs = [];
    const marker = '\u0000' + Math.random().toString(36).slice(2) + '#';
    let payload;
    try {
      const replacer = options && options.pieces
        ? (_, value) => (isPieces(value) ? marker + (longs.push(value.pieces) - 1) : value)
        : undefined;
      payload = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }, replacer);
    } catch (error) {
      reject(String(error && error.message ? error.message : error));
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject, pieces: [], keep: Boolean(options && options.pieces) });
    const go = longs.length
      ? () => partsOf(payload, longs, marker).then((parts) => toBridge(id, parts), (error) => {
          pending.delete(id);
          reject(String(error && error.message ? error.message : error));
        })
      : () => toBridge(id, payload);
    if (!cutting && !longs.length) { go(); return; }
    const mine = (cutting || Promise.resolve()).then(go);
    cutting = mine;
    mine.then(() => { if (cutting === mine) cutting = null; });
  });
  Object.defineProperty(window, '__VARNELO_IPC__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";

// Bridge world, top frame: forwards the page's calls to the handler. A text longer than one
// piece goes as consecutive pieces {call, piece, total, last}, the last answered with the
// reply; a reply longer than one piece comes as {reply, pieces}, its pieces fetched by index
// and handed to the page as they are, then their count. Each message stays small, so the
// engine never copies a whole database between processes.
constexpr const char* kRelayScript = R"JS((() => {
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnelo;
  if (!handler) return;
  const PIECE = 4 << 20;
  const answer = (id, reply) =>
    window.dispatchEvent(new MessageEvent('varnelo-reply', { data: reply, lastEventId: id }));
  const failure = (error) =>
    JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) });
  const reply = async (id, sent) => {
    if (!sent || typeof sent !== 'object') { answer(id, String(sent)); return; }
    const asks = [];
    for (let i = 0; i < sent.pieces; i++) asks.push(handler.postMessage({ reply: sent.reply, piece: i }));
    const pieces = await Promise.all(asks);
    for (const piece of pieces)
      window.dispatchEvent(new MessageEvent('varnelo-reply-piece', { data: String(piece), lastEventId: id }));
    window.dispatchEvent(new MessageEvent('varnelo-reply-pieces', { data: String(pieces.length), lastEventId: id }));
  };
  // Each piece of a long call goes in a task of its own, so the page paints and answers
  // between pieces. Calls still leave in the order they were asked: a call waits until the
  // one before it has gone whole (not for its reply), as the host takes them in that order
  // and assembles one long call at a time. A call comes as one text, or as the parts the page
  // cut it in; either is sent in pieces of at most PIECE.
  const turn = () => new Promise((resolve) => setTimeout(resolve, 0));
  let sending = Promise.resolve();
  const sendPieces = async (texts, call) => {
    const total = texts.reduce((n, text) => n + text.length, 0);
    for (let k = 0; k < texts.length; k++) {
      const text = texts[k];
      for (let at = 0; at < text.length; ) {
        await turn();
        let end = Math.min(at + PIECE, text.length);
        // Never between the two halves of a surrogate pair: each piece is whole UTF-16.
        const unit = text.charCodeAt(end - 1);
        if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end--;
        const last = end === text.length && k === texts.length - 1;
        const piece = at === 0 && end === text.length ? text : text.slice(at, end);
        const sent = handler.postMessage({ call, piece, total, first: k === 0 && at === 0, last });
        if (last) return { reply: sent };
        sent.catch(() => {});
        at = end;
      }
    }
    throw new Error('Malformed invocation');
  };
  const send = (texts, call) => {
    const queued = sending.then(() =>
      texts.length === 1 && texts[0].length <= PIECE ? { reply: handler.postMessage(texts[0]) } : sendPieces(texts, call));
    sending = queued.then(() => {}, () => {});
    return queued.then((sent) => sent.reply);
  };
  let calls = 0;
  const relay = (id, texts) =>
    send(texts, ++calls).then((sent) => reply(id, sent)).catch((error) => answer(id, failure(error)));
  window.addEventListener('varnelo-call', (event) => {
    const id = event.lastEventId;
    if (typeof event.data !== 'string' || !id) return;
    relay(id, [event.data]);
  });
  // The parts of a call the page cut, then their count.
  const parts = new Map();
  window.addEventListener('varnelo-call-piece', (event) => {
    const id = event.lastEventId;
    if (typeof event.data !== 'string' || !id) return;
    if (!parts.has(id)) parts.set(id, []);
    parts.get(id).push(event.data);
  });
  window.addEventListener('varnelo-call-pieces', (event) => {
    const id = event.lastEventId;
    const texts = parts.get(id);
    parts.delete(id);
    if (!id || !texts) return;
    if (String(texts.length) !== event.data) answer(id, failure('Malformed invocation'));
    else relay(id, texts.filter((text) => text.length));
  });
})();)JS";

// The longest string the page's engine can hold (UTF-16 units; a UTF-8 text of at most this
// many bytes always fits). A longer one aborts the whole process when it is created.
constexpr std::size_t kMaxPageString = std::numeric_limits<std::int32_t>::max();
// The most a call in pieces may hold: the UTF-8 of the longest string the page can make.
constexpr std::size_t kMaxCallBytes = kMaxPageString * std::size_t{3};
// A reply longer than this goes in pieces of at most this size (the relay's piece for calls).
constexpr std::size_t kReplyPieceBytes = std::size_t{4} << 20;
// Replies in pieces waiting to be fetched; an older one beyond this is dropped.
constexpr std::size_t kMaxWaitingReplies = 8;
// A call at least this long is read on a worker thread: the window keeps answering meanwhile.
constexpr std::size_t kReadOnWorkerBytes = std::size_t{1} << 20;

// Which WebDAV server the page's own sync client may reach without CORS: the one the sync
// settings name, and only while they name it.
constexpr std::string_view kAllowSyncServer = "allow_sync_server";

// What the calls to the shell's own services read of their arguments (run_service and
// run_service_command below).
ArgsWanted wanted_arguments(std::string_view name) {
  if (name.rfind("plugin:", 0) == 0)
    return {{"title", "directory", "multiple", "message", "kind", "path", "recursive", "paths"}};
  if (name == kAllowSyncServer) return {{"url"}};
  return command_arguments(name);
}

// Reads one call; running out of memory on a huge one refuses that call alone.
Result<Invocation> read_call(std::string&& text) {
  try {
    return read_invocation(std::move(text), wanted_arguments);
  } catch (const std::exception& e) {
    return fail(std::string("The host could not read the call: ") + e.what());
  }
}

// The answer to a successful call, written around its result in place when the result left
// room for it (the large replies do).
std::string envelope(CommandReply r) {
  if (r.ok && r.text.size() > kMaxPageString - 32)
    return envelope(
        {false, "Sending the reply to the page failed: " + std::to_string(r.text.size()) +
                    " bytes is more than the page can hold"});
  if (!r.ok)
    return "{\"ok\":false,\"error\":" +
           json(r.text).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
  if (r.text.empty()) r.text = "null";
  r.text.insert(0, "{\"ok\":true,\"value\":");
  r.text.push_back('}');
  return std::move(r.text);
}

// A string value holding a copy of `text` (which may be freed right after).
GObjectPtr<JSCValue> string_value(JSCContext* context, std::string_view text) {
  GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
  return adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
}

GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
  return adopt(jsc_value_object_get_property(object, name));
}

// Replies too long for one message, by id, until the relay has fetched every piece.
class WaitingReplies {
 public:
  struct Entry {
    double id;
    std::string text;
    std::vector<std::size_t> starts;  // piece i is [starts[i], starts[i + 1])
    std::size_t fetched = 0;
  };

  // Keeps the text; gives its id and number of pieces.
  std::pair<double, std::size_t> add(std::string text) {
    Entry entry{next_id_++, std::move(text), {}, 0};
    for (std::size_t at = 0; at < entry.text.size();) {
      entry.starts.push_back(at);
      std::size_t end = std::min(at + kReplyPieceBytes, entry.text.size());
      // Never inside a UTF-8 sequence: each piece is whole text.
      while (end < entry.text.size() && end > at + 1 &&
             (static_cast<unsigned char>(entry.text[end]) & 0xC0) == 0x80)
        --end;
      at = end;
    }
    entry.starts.push_back(entry.text.size());
    if (entries_.size() >= kMaxWaitingReplies) entries_.pop_front();
    entries_.push_back(std::move(entry));
    return {entries_.back().id, entries_.back().starts.size() - 1};
  }

  // Piece `index` of reply `id`; nullopt when there is no such piece. The reply is freed
  // once each of its pieces was fetched.
  std::optional<GObjectPtr<JSCValue>> piece(JSCContext* context, double id, double index) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end() || !(index >= 0) || index >= double(it->starts.size() - 1))
      return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    auto value = string_value(context, std::string_view(it->text).substr(
                                           it->starts[i], it->starts[i + 1] - it->starts[i]));
    if (++it->fetched >= it->starts.size() - 1) entries_.erase(it);
    return value;
  }

  void clear() { entries_.clear(); }

 private:
  std::deque<Entry> entries_;
  double next_id_ = 1;
};

void on_main_thread(std::function<void()> fn);

// The reply channel of one invocation; answers at most once, on the main thread.
struct ReplyTarget {
  GObjectPtr<JSCContext> context;
  GHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  std::shared_ptr<WaitingReplies> waiting;
  bool answered = false;
  void send(CommandReply r) {
    if (answered) return;
    answered = true;
    std::string text = envelope(std::move(r));
    if (text.size() <= kReplyPieceBytes || !waiting) {
      return_value(string_value(context.get(), text));
      return;
    }
    auto [id, pieces] = waiting->add(std::move(text));
    auto answer = adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    jsc_value_object_set_property(answer.get(), "reply",
                                  adopt(jsc_value_new_number(context.get(), id)).get());
    jsc_value_object_set_property(
        answer.get(), "pieces",
        adopt(jsc_value_new_number(context.get(), static_cast<double>(pieces))).get());
    return_value(std::move(answer));
  }
  void return_value(GObjectPtr<JSCValue> value) {
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
  // Answers with a value of the bridge's own (an acknowledgement, a piece of a reply).
  void give(GObjectPtr<JSCValue> value) {
    if (answered) return;
    answered = true;
    return_value(std::move(value));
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
  // One call in arrival order. A long one is read on a worker; the calls behind it wait.
  struct Call {
    std::shared_ptr<ReplyTarget> target;
    bool read = false;
    // What reading it gave: the call, or the refusal it is answered with.
    std::optional<Result<Invocation>> invocation;
  };

  const AppDefinition& app;
  WebKitWebView* view;
  GtkWindow* window;
  GObjectPtr<WebKitUserContentManager> manager;
  CommandEnvironment env;
  std::deque<std::shared_ptr<Call>> queue;
  // The call arriving in pieces, and the replies waiting to be fetched in pieces.
  struct Incoming {
    double call = 0;
    std::string text;
    bool too_long = false;
  };
  std::optional<Incoming> incoming;
  std::shared_ptr<WaitingReplies> waiting = std::make_shared<WaitingReplies>();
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
      target->waiting = waiting;
      if (jsc_value_is_string(value)) {
        GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        std::string text;
        text.reserve(size + kJsonReadPadding);
        text.append(data, size);
        accept(std::move(text), target);
      } else if (auto piece = jsc_value_is_object(value) ? property(value, "piece") : nullptr;
                 piece && jsc_value_is_string(piece.get())) {
        accept_piece(value, piece.get(), target);
      } else if (piece && jsc_value_is_number(piece.get())) {
        send_piece(value, piece.get(), target);
      } else {
        target->send({false, "Malformed invocation"});
      }
    } catch (const std::exception& e) {
      if (target && target->answered) return;
      if (target) target->answered = true;
      webkit_script_message_reply_return_error_message(reply, e.what());
    }
  }

  // One piece of a long call; the last one makes the call.
  void accept_piece(JSCValue* message, JSCValue* piece,
                    const std::shared_ptr<ReplyTarget>& target) {
    const double call = jsc_value_to_double(property(message, "call").get());
    const bool first = jsc_value_to_boolean(property(message, "first").get());
    const bool last = jsc_value_to_boolean(property(message, "last").get());
    if (first) {
      incoming.emplace(Incoming{call, {}, false});
      const double total = jsc_value_to_double(property(message, "total").get());
      if (total > 0 && total <= double(kMaxCallBytes)) {
        incoming->text.reserve(static_cast<std::size_t>(total) + kJsonReadPadding);
        advise_huge_pages(incoming->text.data(), incoming->text.capacity());
      }
    }
    // A piece that continues no call (its first piece went to a page since replaced).
    if (!incoming || incoming->call != call) {
      incoming.reset();
      target->send({false, "Malformed invocation"});
      return;
    }
    if (!incoming->too_long) {
      GBytesPtr bytes(jsc_value_to_string_as_bytes(piece));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
      if (incoming->text.size() + size > kMaxCallBytes) {
        incoming->too_long = true;
        std::string().swap(incoming->text);
      } else {
        incoming->text.append(data, size);
      }
    }
    if (!last) {
      target->give(adopt(jsc_value_new_null(target->context.get())));
      return;
    }
    Incoming done = std::move(*incoming);
    incoming.reset();
    if (done.too_long) {
      target->send({false, "Malformed invocation: the call is longer than the host accepts"});
      return;
    }
    accept(std::move(done.text), target);
  }

  // One piece of a long reply, as the relay fetches it.
  void send_piece(JSCValue* message, JSCValue* index, const std::shared_ptr<ReplyTarget>& target) {
    const double id = jsc_value_to_double(property(message, "reply").get());
    auto piece = waiting->piece(target->context.get(), id, jsc_value_to_double(index));
    if (!piece) {
      target->answered = true;
      webkit_script_message_reply_return_error_message(target->reply.get(),
                                                       "The reply is no longer held");
      return;
    }
    target->give(std::move(*piece));
  }

  // A new page: a call or reply of the one before is never finished.
  void forget_partial() {
    incoming.reset();
    waiting->clear();
  }

  void accept(std::string text, const std::shared_ptr<ReplyTarget>& target) {
    auto call = std::make_shared<Call>();
    call->target = target;
    queue.push_back(call);
    if (text.size() >= kReadOnWorkerBytes) {
      // The reply still goes back from the main thread, in the order the calls came.
      std::weak_ptr<Impl> weak = weak_from_this();
      auto held = std::make_shared<std::string>(std::move(text));
      try {
        std::thread([weak, call, held] {
          auto read = std::make_shared<Result<Invocation>>(read_call(std::move(*held)));
          on_main_thread([weak, call, read] {
            call->invocation = std::move(*read);
            call->read = true;
            if (auto self = weak.lock()) self->pump();
          });
        }).detach();
        return;
      } catch (const std::system_error&) {
        text = std::move(*held);  // no thread to be had: read here
      }
    }
    call->invocation = read_call(std::move(text));
    call->read = true;
    pump();
  }

  void pump() {
    if (pumping) return;
    pumping = true;
    while (!busy && !queue.empty() && queue.front()->read) {
      std::shared_ptr<Call> call = std::move(queue.front());
      queue.pop_front();
      auto target = call->target;
      Result<Invocation>& read = *call->invocation;
      if (!read) {
        target->send({false, read.error()});
        continue;
      }
      Invocation& invocation = read.value();
      const std::string name = invocation.cmd;  // a file command takes the call away
      busy = true;
      const bool holds_queue = name != "webdav_sync";
      std::weak_ptr<Impl> weak = weak_from_this();
      try {
        start(invocation, [weak, target, holds_queue](CommandReply r) {
          on_main_thread([weak, target, holds_queue, r = std::move(r)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (holds_queue && target->answered) return;  // the queue was already freed
            target->send(std::move(r));
            if (holds_queue) {
              self->busy = false;
              self->pump();
            }
          });
        });
      } catch (const std::exception& e) {
        // Out of memory on a huge payload, say: the call fails, the window lives on.
        if (!target->answered) {
          target->send({false, std::string("The host could not run ") + name + ": " + e.what()});
          if (holds_queue) busy = false;
        }
      }
      if (!holds_queue) busy = false;
    }
    pumping = false;
  }

  void start(Invocation& call, ReplyFn reply) {
    const std::string& name = call.cmd;
    if (name.rfind("plugin:", 0) == 0) {
      run_service(name, call.args, std::move(reply));
      return;
    }
    if (is_file_command(name)) {
      run_file_command(call, std::move(reply));
      return;
    }
    if (name == kAllowSyncServer) {
      reply(allow_sync_server(call.args));
      return;
    }
    if (call.args_text) {
      // webdav_sync reads the text of its arguments itself, strictly, on its worker.
      env.webdav_sync(std::move(*call.args_text), std::move(reply));
      return;
    }
    if (!dispatch_parsed(name, call.args, env, reply))
      reply(failure_reply(command_not_found_text(name)));
  }

  // On a worker: decoding and writing a database of tens of megabytes would stop the window
  // drawing and answering for as long. The queue still waits for its reply, so calls keep
  // their order. Without a thread to be had it runs here, as before.
  void run_file_command(Invocation& call, ReplyFn reply) {
    CommandEnvironment files;  // the file commands use no hook of the window's
    files.hold_open_workspace = env.hold_open_workspace;
    auto job = std::make_shared<Invocation>(std::move(call));
    std::function<void()> work = [job, files, reply = std::move(reply)]() mutable {
      CommandReply answer = run_file_call(*job, files);
      job.reset();  // the payload is freed here, off the main thread
      reply(std::move(answer));
    };
    if (!run_file_work(work)) work();
  }

  static CommandReply run_file_call(const Invocation& call, const CommandEnvironment& files) {
    CommandReply answer = failure_reply(command_not_found_text(call.cmd));
    try {
#ifdef VARNELO_TEST_HOOKS
      test_hooks::before_file_command(call.cmd);
#endif
      dispatch_parsed(call.cmd, call.args, files,
                      [&answer](CommandReply r) { answer = std::move(r); });
    } catch (const std::exception& e) {
      answer = failure_reply(std::string("The host could not run ") + call.cmd + ": " + e.what());
    }
    return answer;
  }

  // The server's requests skip CORS in this view; every other origin keeps it. An address
  // refused, or none, leaves the view naming no server (WebKit's web process keeps allowing a
  // host it once allowed until it ends: nothing but the settings' server is ever named).
  CommandReply allow_sync_server(const json& args) {
    AclDecision acl = check_service_call(
        kAllowSyncServer, {app.main_window.label, caller_context(), app.development_build});
    if (!acl.allowed) return failure_reply(acl.refusal);
    const json given = args.is_object() ? args : json::object();
    ArgReader in(kAllowSyncServer, given);
    const std::string* url = in.text("url");
    if (!url) return failure_reply(in.error());
    auto pattern = sync_server_pattern(*url);
    if (!pattern || pattern->empty()) {
      webkit_web_view_set_cors_allowlist(view, nullptr);
      return pattern ? success_reply(nullptr) : failure_reply(pattern.error());
    }
    const gchar* allowlist[] = {pattern->c_str(), nullptr};
    webkit_web_view_set_cors_allowlist(view, allowlist);
    return success_reply(nullptr);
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
  // A sync still running when the window goes is waited for at exit, as file work is: its
  // worker is never cut off mid-write.
  d.env.webdav_sync = [run = webdav_sync_on_worker()](std::string args, ReplyFn reply) {
    auto done = count_outside_work();
    try {
      run(std::move(args), [done, reply = std::move(reply)](CommandReply answer) mutable {
        reply(std::move(answer));
        done();
      });
    } catch (...) {
      done();
      throw;
    }
  };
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

  // A new page never finishes a call or reply the page before it left in pieces.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (auto impl = static_cast<std::weak_ptr<Impl>*>(data)->lock()) impl->forget_partial();
      }),
      new std::weak_ptr<Impl>(impl_),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Impl>*>(data); },
      GConnectFlags(0));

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

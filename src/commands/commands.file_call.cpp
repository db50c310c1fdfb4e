#include "commands/commands.file_call.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.json_read.hpp"
#include "workspace/workspace.hpp"

namespace varnelo {
namespace {

// What stands before the database text is read at once; a path longer than this leaves the
// call to the ordinary reader.
constexpr std::size_t kHeadBytes = std::size_t{64} << 10;
// The database text is read in pieces of this size.
constexpr std::size_t kTextPieceBytes = std::size_t{1} << 20;
// What may stand after the text: its closing quote, two braces and white space.
constexpr std::size_t kTailBytes = 64;

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads exactly `size` bytes at `offset`.
bool read_at(int fd, char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Walks the head of the call, up to the opening quote of its database text.
class Head {
 public:
  explicit Head(std::string_view text) : text_(text) {}

  bool token(std::string_view expected) {
    skip_space();
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  // A string value as it stands, quotes included.
  std::optional<std::string_view> string_token() {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '"') {
        const std::string_view token = text_.substr(at_, i + 1 - at_);
        at_ = i + 1;
        return token;
      }
    }
    return std::nullopt;
  }
  std::size_t offset() const { return at_; }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Where the database text of the call [0, size) ends: the offset of the quote closing it,
// when only `}}` and white space follow.
std::optional<std::size_t> text_end(std::string_view tail, std::size_t tail_at) {
  std::size_t i = tail.size();
  for (char expected : {'}', '}', '"'}) {
    while (i > 0 && is_space(tail[i - 1])) --i;
    if (i == 0 || tail[i - 1] != expected) return std::nullopt;
    --i;
  }
  return tail_at + i;
}

}  // namespace

std::optional<CommandReply> save_from_call_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0 || st.st_size <= start) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size - start);

  std::string head(std::min(size, kHeadBytes), '\0');
  if (!read_at(fd, head.data(), head.size(), start)) return std::nullopt;
  Head walk(head);
  std::optional<std::string_view> path_token;
  if (!walk.token("{") || !walk.token("\"cmd\"") || !walk.token(":") ||
      !walk.token("\"save_workspace\"") || !walk.token(",") || !walk.token("\"args\"") ||
      !walk.token(":") || !walk.token("{") || !walk.token("\"path\"") || !walk.token(":") ||
      !(path_token = walk.string_token()) || !walk.token(",") || !walk.token("\"dbB64\"") ||
      !walk.token(":") || !walk.token("\""))
    return std::nullopt;
  const auto path = read_json(*path_token);
  if (!path || !path->is_string()) return std::nullopt;
  const std::size_t text_start = walk.offset();

  const std::size_t tail_at = size - std::min(size, kTailBytes);
  std::string tail(size - tail_at, '\0');
  if (!read_at(fd, tail.data(), tail.size(), start + static_cast<off_t>(tail_at)))
    return std::nullopt;
  const auto end = text_end(tail, tail_at);
  if (!end || *end < text_start) return std::nullopt;

  ::posix_fadvise(fd, start, static_cast<off_t>(size), POSIX_FADV_SEQUENTIAL);
  std::vector<char> piece(std::min(kTextPieceBytes, std::max<std::size_t>(1, *end - text_start)));
  std::size_t at = text_start;
  const TextPieces next_piece = [&]() -> std::optional<std::string_view> {
    if (at == *end) {
      // The call must still be the one measured: same length, same ending.
      struct stat now {};
      std::string again(tail.size(), '\0');
      if (::fstat(fd, &now) != 0 || now.st_size != st.st_size ||
          !read_at(fd, again.data(), again.size(), start + static_cast<off_t>(tail_at)) ||
          again != tail)
        return std::nullopt;
      return std::string_view();
    }
    const std::size_t n = std::min(piece.size(), *end - at);
    if (!read_at(fd, piece.data(), n, start + static_cast<off_t>(at))) return std::nullopt;
    at += n;
    return std::string_view(piece.data(), n);
  };
  if (!save_workspace_from_pieces(path->get<std::string>(), next_piece)) return std::nullopt;
  return success_reply(nullptr);
}

}  // namespace varnelo

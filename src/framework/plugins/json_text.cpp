/*
 * Checks JSON text and reworks its compact form as plain characters, without building a tree. The
 * scanner walks the input once; its token methods check a token and append it to whatever out_
 * points at, and the loop in object_members moves that pointer between scratch_ and the current
 * member's value. The functions for names and for indented output do no checks of their own: they
 * need text that is already valid and compact, and they step over whole strings so that brackets
 * and commas inside them do not count as structure.
 */
#include "src/framework/plugins/json_text.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

#include "src/framework/command.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::framework::plugins {

namespace {

// The name of a member, from its checked token.
std::string member_name(std::string_view token) {
  // Without a backslash there is nothing to decode, so cutting off the quotes is enough; only
  // names with escapes pay for the parser.
  if (token.find('\\') == std::string_view::npos) return std::string(token.substr(1, token.size() - 2));
  return Json::parse(token).get<std::string>();
}

// The end of the string token that starts at `at` in checked text.
std::size_t string_end(std::string_view text, std::size_t at) {
  // A backslash takes the next character along, so an escaped quote does not end the string. For
  // "a\"b" at 0, end goes 1, 2, 4, 5 and the answer is 6, one past the closing quote. That quote
  // must exist, as nothing else ends the loop.
  std::size_t end = at + 1;
  while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  return end + 1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number read as the host's parser reads it, whatever the process locale.
double number_value(std::string_view token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // The copy supplies the terminating NUL that strtod_l needs and a string_view does not promise.
  const std::string text(token);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// Checks JSON text token by token without building it, copying each token of a
// top-level member's value, and nothing between them, to that member's text.
// It keeps its own stack of open objects and arrays: nesting depth costs no
// call stack.
class Scanner {
 public:
  explicit Scanner(std::string_view in) : in_(in) {}

  std::optional<std::vector<JsonTextMember>> object_members() {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    skip_space();
    if (peek() != '{') return std::nullopt;
    std::vector<JsonTextMember> members;
    std::vector<char> open;  // '{' and '[' from the outside in
    // What may come next: a value, a quoted name with its colon, or a comma or closer. The text
    // {"a":[1]} runs through value, member, value, value, after, after, after.
    enum class Next { value, member, after } next = Next::value;
    while (true) {
      skip_space();
      if (next == Next::member) {
        if (peek() != '"') return std::nullopt;
        const bool top = open.size() == 1;
        if (top) {
          scratch_.clear();
          out_ = &scratch_;
        }
        if (!string()) return std::nullopt;
        skip_space();
        if (peek() != ':') return std::nullopt;
        ++at_;
        if (top) {
          members.push_back({member_name(scratch_), {}});
          // Taken again after each push_back, which may move the members. No push happens while a
          // value is being written, so the pointer stays good until then.
          out_ = &members.back().value;
        } else {
          *out_ += ':';
        }
        next = Next::value;
        continue;
      }
      if (next == Next::after) {
        if (open.empty()) break;
        // Switched before the next character is read, because the comma or brace that follows
        // belongs to the outer object.
        if (open.size() == 1) out_ = &scratch_;  // a member's value ends here
        if (at_ >= in_.size()) return std::nullopt;
        const char c = in_[at_++];
        if (c == ',') {
          *out_ += ',';
          next = open.back() == '{' ? Next::member : Next::value;
          continue;
        }
        if (c != (open.back() == '{' ? '}' : ']')) return std::nullopt;
        *out_ += c;
        open.pop_back();
        continue;
      }
      const char c = peek();
      if (c == '{' || c == '[') {
        ++at_;
        *out_ += c;
        skip_space();
        const char closer = c == '{' ? '}' : ']';
        // An empty object or array must be closed here: the member and value states accept no
        // closer, which is also how a trailing comma, as in [1,], is refused.
        if (peek() == closer) {
          ++at_;
          *out_ += closer;
          next = Next::after;
          continue;
        }
        open.push_back(c);
        next = c == '{' ? Next::member : Next::value;
        continue;
      }
      const bool ok = c == '"' ? string() : c == 't' ? word("true") : c == 'f' ? word("false") : c == 'n' ? word("null") : number();
      if (!ok) return std::nullopt;
      next = Next::after;
    }
    skip_space();
    // As for the parser, a NUL byte ends the text.
    if (at_ != in_.size() && in_[at_] != '\0') return std::nullopt;
    return members;
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
  std::string scratch_;           // what lies outside every member's value
  std::string* out_ = &scratch_;  // where tokens go

  // Answers NUL at the end of the text; no token begins with it, so callers need no bounds check
  // of their own.
  char peek() const { return at_ < in_.size() ? in_[at_] : '\0'; }

  void skip_space() {
    while (at_ < in_.size() && (in_[at_] == ' ' || in_[at_] == '\n' || in_[at_] == '\r' || in_[at_] == '\t')) ++at_;
  }

  bool word(std::string_view w) {
    if (in_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    out_->append(w);
    return true;
  }

  bool hex4(unsigned& unit) {
    if (at_ + 4 > in_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(in_[at_++]);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  bool string() {
    const std::size_t begin = at_++;
    // Set by the first byte outside ASCII; only such tokens need the UTF-8 check.
    bool wide = false;
    while (true) {
      if (at_ >= in_.size()) return false;
      const auto c = static_cast<unsigned char>(in_[at_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      ++at_;
      if (c >= 0x80) {
        wide = true;
        continue;
      }
      if (c != '\\') continue;
      if (at_ >= in_.size()) return false;
      const char escape = in_[at_++];
      if (escape == 'u') {
        // A surrogate comes in pairs: high then low.
        unsigned unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (in_.substr(at_, 2) != "\\u") return false;
          at_ += 2;
          if (!hex4(unit) || unit < 0xDC00 || unit > 0xDFFF) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
        return false;
      }
    }
    ++at_;
    const std::string_view token = in_.substr(begin, at_ - begin);
    if (wide && !sysutil::is_valid_utf8(token)) return false;
    out_->append(token);
    return true;
  }

  bool number() {
    const std::size_t begin = at_;
    if (peek() == '-') ++at_;
    const std::size_t digits = at_;
    // A leading zero ends the whole part: in 012 the token is 0, and the loop then refuses the 1,
    // where it wants a comma or closer.
    if (peek() == '0') {
      ++at_;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++at_;
    } else {
      return false;
    }
    // The largest double is about 1.8e308, which has 309 digits, so up to 308 whole digits without
    // an exponent always fit and skip the conversion.
    const std::size_t whole_digits = at_ - digits;
    bool exponent = false;
    if (peek() == '.') {
      ++at_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      exponent = true;
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++at_;
    }
    const std::string_view token = in_.substr(begin, at_ - begin);
    // Only these can be out of a double's range, which the parser refuses.
    if ((exponent || whole_digits > 308) && !std::isfinite(number_value(token))) return false;
    out_->append(token);
    return true;
  }

};

}  // namespace

std::optional<std::vector<JsonTextMember>> json_object_members(std::string_view text) { return Scanner(text).object_members(); }

// Tells names from string values by the character before them: {"a":"b","c":{"d":1}} gives a and
// c, since "b" follows a colon and "d" lies at depth 2.
std::vector<std::string> json_object_names(std::string_view compact) {
  std::vector<std::string> names;
  if (compact.size() < 2 || compact.front() != '{') return names;
  // Inside the object, a string right after "{" or "," at the first level is a name.
  int depth = 0;
  char before = '\0';
  for (std::size_t i = 0; i < compact.size();) {
    const char c = compact[i];
    if (c == '"') {
      const std::size_t end = string_end(compact, i);
      if (depth == 1 && (before == '{' || before == ',')) names.push_back(member_name(compact.substr(i, end - i)));
      before = c;
      i = end;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    before = c;
    ++i;
  }
  return names;
}

// The first line gets no indent, as the caller has already placed it. At depth 1, {"a":1} gives
// the brace, a line with four spaces and "a": 1, then a line with two spaces and the closing
// brace.
void append_indented_json(std::string_view compact, unsigned depth, std::string& out) {
  std::size_t level = depth;
  const auto new_line = [&] {
    out += '\n';
    out.append(2 * level, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        const std::size_t end = string_end(compact, i);
        out.append(compact, i, end - i);
        // Stops on the closing quote, since the loop's own step moves past it.
        i = end - 1;
        break;
      }
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out += compact[++i];
        } else {
          ++level;
          new_line();
        }
        break;
      case '}':
      case ']':
        --level;
        new_line();
        out += c;
        break;
      case ',':
        out += ',';
        new_line();
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace tarnel::framework::plugins

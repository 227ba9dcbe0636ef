// The one rule for secrets: connection strings and URLs with their secrets replaced by the mask.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "words/words.h"

namespace recaster::words {
namespace {

using settings::Secrecy;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

constexpr std::u16string_view kSecretWords[] = {u"password",   u"passwd",          u"pwd",  u"secret",
                                                u"accountkey", u"sharedaccesskey", u"token"};

// A character a key is read without: a blank, a no-break space or a hidden character.
bool IsKeyBlank(char16_t c) { return c == u' ' || c == 0xA0 || IsHiddenCharacter(c); }

bool EndsWithSecretWord(std::u16string_view folded) {
  return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                     [folded](std::u16string_view word) { return folded.ends_with(word); });
}

// A key that names a secret: in any case, its blanks and hidden characters ignored, it holds one of
// the secret words.
bool IsSecretKey(std::u16string_view key) {
  std::u16string folded;
  for (const char16_t c : key) {
    if (!IsKeyBlank(c)) folded += Lower(c);
  }
  return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                     [&folded](std::u16string_view word) { return folded.find(word) != std::u16string::npos; });
}

void Mark(std::vector<bool>& masked, std::size_t from, std::size_t to) {
  std::fill(masked.begin() + static_cast<std::ptrdiff_t>(from), masked.begin() + static_cast<std::ptrdiff_t>(to), true);
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A character that no URL holds: it ends the URL that runs up to it.
bool EndsUrl(char16_t c) {
  return c <= u' ' || IsHiddenCharacter(c) || std::u16string_view(u"\"<>`{}|^").find(c) != std::u16string_view::npos;
}

bool EndsParameter(char16_t c) { return c == u'&' || c == u';' || c == u'#'; }

// Marks the values of the query parameters in url[from, to) whose key names a secret, the key read
// as a URL reader takes it ("%XX" as the character it stands for, '+' a blank). One pass: a key is
// taken from the last '&', ';' or '#' (or from `from`), so that it holds the key of every URL whose
// query starts at a later '?' of the same run; a value runs to the next '&', ';' or '#'.
void MarkQuerySecrets(std::u16string_view text, std::size_t from, std::size_t to, std::vector<bool>& masked) {
  constexpr std::size_t kLongestWord = 15;  // "sharedaccesskey"
  std::u16string tail;        // the key's last characters, folded as IsSecretKey folds them
  bool secret = false;        // the key so far names a secret
  bool in_key = true;         // no '=' since the key began or since the last '?'
  bool hiding = false;        // inside the value of a secret parameter
  for (std::size_t i = from; i < to; ++i) {
    char16_t c = text[i];
    if (EndsParameter(c)) {
      tail.clear();
      secret = hiding = false;
      in_key = true;
      continue;
    }
    if (hiding) masked[i] = true;
    if (c == u'?') {
      in_key = true;
    } else if (c == u'=' && in_key) {
      in_key = false;
      hiding = secret;
    }
    if (c == u'%' && i + 2 < to && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      c = static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      if (hiding) masked[i + 1] = masked[i + 2] = true;
      i += 2;
    }
    if (c == u'+' || IsKeyBlank(c)) continue;
    tail += Lower(c);
    if (tail.size() > kLongestWord) tail.erase(0, 1);
    secret = secret || EndsWithSecretWord(tail);
  }
}

// Marks the secrets of every URL in the text: the password of its user information
// ("scheme://user:password@host"), taken up to the last '@' before the URL ends so that an unescaped
// '@' or '/' in it is hidden too, and the values of its query parameters whose key names a secret.
// Each run of URL characters is read once: a later "://" in it gives nothing the first did not.
void MarkUrlSecrets(std::u16string_view text, std::vector<bool>& masked) {
  for (std::size_t at = text.find(u"://"); at != std::u16string_view::npos;) {
    const std::size_t begin = at + 3;
    std::size_t end = begin;
    while (end < text.size() && !EndsUrl(text[end])) ++end;
    const std::u16string_view url = text.substr(begin, end - begin);
    const std::size_t last_at = url.rfind(u'@');
    const std::size_t colon = last_at == std::u16string_view::npos ? last_at : url.substr(0, last_at).find(u':');
    if (colon != std::u16string_view::npos) Mark(masked, begin + colon + 1, begin + last_at);
    const std::size_t query = url.find(u'?');
    if (query != std::u16string_view::npos) MarkQuerySecrets(text, begin + query + 1, end, masked);
    at = text.find(u"://", end);
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// How a reader of connection strings may take a value: with quotes and braces, with braces only, or
// as plain text up to the next separator.
enum class Reading { kQuotesAndBraces, kBraces, kPlain };

constexpr std::u16string_view kSeparators = u";\r\n";

// The end of a value that starts at `at` with the opening character `open`, closed by `close`, where
// a doubled `close` stands for itself; npos when it is never closed.
std::size_t ClosedEnd(std::u16string_view text, std::size_t at, char16_t close) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != close) continue;
    if (i + 1 < text.size() && text[i + 1] == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::u16string_view::npos;
}

// Values inside quotes or braces nested deeper than this are hidden whole.
constexpr int kMaxDepth = 6;

constexpr std::size_t kNone = std::u16string_view::npos;

void MarkReadings(std::u16string_view text, int depth, std::vector<bool>& masked);

// The end of the value at `start` as `reading` takes it: just past its closing quote or brace, `start`
// itself when it opens with neither, kNone when it is doubtful (opened and never closed, or closed and
// followed by more than blanks).
std::size_t OpenedEnd(std::u16string_view text, std::size_t start, Reading reading) {
  const std::size_t n = text.size();
  std::size_t end = start;
  if (start < n && reading == Reading::kQuotesAndBraces && (text[start] == u'"' || text[start] == u'\'')) {
    end = ClosedEnd(text, start, text[start]);
  } else if (start < n && reading != Reading::kPlain && text[start] == u'{') {
    end = ClosedEnd(text, start, u'}');
  }
  if (end == start || end == kNone) return end;
  std::size_t after = end;
  while (after < n && IsBlank(text[after])) ++after;
  return after < n && kSeparators.find(text[after]) == kNone ? kNone : end;
}

// Marks the secrets of the value text[start, end), opened by a quote or a brace and closed by its
// last character, read as a connection string of its own (a doubled closing character inside stands
// for one); deeper than kMaxDepth, the whole value.
void MarkNested(std::u16string_view text, std::size_t start, std::size_t end, int depth, std::vector<bool>& masked) {
  if (depth >= kMaxDepth) {
    Mark(masked, start, end);
    return;
  }
  const char16_t close = text[end - 1];
  std::u16string inside;
  std::vector<std::size_t> at;  // where each character of `inside` stands in `text`
  for (std::size_t i = start + 1; i + 1 < end; ++i) {
    inside += text[i];
    at.push_back(i);
    if (text[i] == close) ++i;
  }
  std::vector<bool> inside_masked(inside.size(), false);
  MarkReadings(inside, depth + 1, inside_masked);
  for (std::size_t k = 0; k < inside.size(); ++k) {
    if (!inside_masked[k]) continue;
    masked[at[k]] = true;
    if (text[at[k]] == close) masked[at[k] + 1] = true;
  }
}

// Marks in `masked` the values of the fields whose key names a secret, as `reading` takes them, and
// the pieces without a key that follow one (they may be the rest of it); a quoted or braced value of
// any other key is read as a connection string of its own. A value that the reading cannot take with
// certainty (opened and never closed, or closed and followed by more than blanks) is doubtful: it and
// everything after it are marked.
void MarkFields(std::u16string_view text, Reading reading, int depth, std::vector<bool>& masked) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  bool after_secret = false;
  while (pos < n) {
    const std::size_t separator = std::min(text.find_first_of(kSeparators, pos), n);
    std::size_t equals = text.substr(pos, separator - pos).find(u'=');
    if (equals == kNone) {  // a piece without a key
      if (after_secret) Mark(masked, pos, separator);
      pos = separator + 1;
      continue;
    }
    equals += pos;
    std::size_t start = equals + 1;
    while (start < n && IsBlank(text[start])) ++start;
    const std::size_t opened_end = OpenedEnd(text, start, reading);
    if (opened_end == kNone) {
      Mark(masked, start, n);
      return;
    }
    const std::size_t end = std::min(text.find_first_of(kSeparators, opened_end), n);
    after_secret = IsSecretKey(text.substr(pos, equals - pos));
    if (after_secret) {
      Mark(masked, start, end);
    } else if (opened_end != start) {
      MarkNested(text, start, opened_end, depth, masked);
    }
    pos = end + 1;
  }
}

// Marks the fields' secrets as every reading takes them.
void MarkReadings(std::u16string_view text, int depth, std::vector<bool>& masked) {
  for (const Reading reading : {Reading::kQuotesAndBraces, Reading::kBraces, Reading::kPlain}) {
    MarkFields(text, reading, depth, masked);
  }
}

// The text with every marked run replaced by one mask.
std::u16string Masked(std::u16string_view text, const std::vector<bool>& masked) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!masked[i]) {
      out += text[i];
    } else if (i == 0 || !masked[i - 1]) {
      out += kMask;
    }
  }
  return out;
}

}  // namespace

bool NamesSecret(std::u16string_view key) { return IsSecretKey(key); }

std::u16string MaskConnectionString(std::u16string_view text) {
  std::vector<bool> masked(text.size(), false);
  MarkReadings(text, 0, masked);
  MarkUrlSecrets(text, masked);
  return Masked(text, masked);
}

std::u16string MaskSecrets(std::u16string_view text, Secrecy secrecy) {
  switch (secrecy) {
    case Secrecy::kSecret:
      return text.empty() ? std::u16string() : std::u16string(kMask);
    case Secrecy::kConnectionString:
      return MaskConnectionString(text);
    case Secrecy::kShown:
      break;
  }
  return MaskUrlSecrets(text);
}

std::u16string MaskUrlSecrets(std::u16string_view text) {
  if (text.find(u"://") == std::u16string_view::npos) return std::u16string(text);
  std::vector<bool> masked(text.size(), false);
  MarkUrlSecrets(text, masked);
  return Masked(text, masked);
}

}  // namespace recaster::words

// The words for what the file stores: every kind of value in its unit, syslog severities and
// facilities, message filters, connection strings and URLs with their secrets replaced, and values
// from the file made inert.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "settings/setting_walk.h"
#include "tree/config_tree.h"
#include "words/words.h"

namespace recaster::words {
namespace {

using settings::Secrecy;
using settings::SettingView;
using settings::Unit;
using settings::VarKind;
using xml::MatchOptions;
using xml::MessageFilter;

// Syslog severities 0 to 7 and facilities 0 to 23 by their standard names (the table of the syslog
// protocol; facilities 13 to 15 have descriptions there rather than keywords).
constexpr std::array<std::string_view, 8> kSeverities = {"Emergency", "Alert",  "Critical",      "Error",
                                                         "Warning",   "Notice", "Informational", "Debug"};
constexpr std::array<std::string_view, 24> kFacilities = {
    "kern",   "user",   "mail",     "daemon", "auth",   "syslog",    "lpr",       "news",
    "uucp",   "cron",   "authpriv", "ftp",    "ntp",    "log audit", "log alert", "clock daemon",
    "local0", "local1", "local2",   "local3", "local4", "local5",    "local6",    "local7"};

constexpr std::int32_t kAllSeverities = 0xFF;
constexpr std::int32_t kAllFacilities = 0xFFFFFF;

// Texts longer than this, or holding a line break, are shown on lines of their own.
constexpr std::size_t kMaxInlineText = 200;

Span Words(std::string text) { return Span{std::move(text), false}; }
Cell WordsCell(std::string text) { return Cell{{Words(std::move(text))}, std::nullopt, false}; }

void Append(Text& text, const Text& more) { text.insert(text.end(), more.begin(), more.end()); }

// A mask condition in words: "severity Emergency, Alert, Critical (mask 7)" names the set bits, "all
// severities (mask 255)" and "no severity (mask 0)" the two ends; bits beyond the names are said to be set.
template <std::size_t N>
std::string MaskWords(std::int32_t mask, const std::array<std::string_view, N>& names, std::int32_t all,
                      std::string_view what, std::string_view every, std::string_view none) {
  std::string words;
  if (mask == all) {
    words = every;
  } else {
    for (std::size_t bit = 0; bit < N; ++bit) {
      if ((static_cast<std::uint32_t>(mask) >> bit & 1u) == 0) continue;
      words += words.empty() ? std::string(what) + " " : ", ";
      words += names[bit];
    }
    if (words.empty()) words = none;
    if ((static_cast<std::uint32_t>(mask) & ~static_cast<std::uint32_t>(all)) != 0) words += ", and other bits";
  }
  return words + " (mask " + std::to_string(mask) + ")";
}

std::string SeverityMaskWords(std::int32_t mask) {
  return MaskWords(mask, kSeverities, kAllSeverities, "severity", "all severities", "no severity");
}

std::string FacilityMaskWords(std::int32_t mask) {
  return MaskWords(mask, kFacilities, kAllFacilities, "facility", "all facilities", "no facility");
}

std::string_view YesNo(bool value) { return value ? "yes" : "no"; }

std::string MatchWords(const MatchOptions& match) {
  return "match case " + std::string(YesNo(match.matchCase)) + ", whole word " + std::string(YesNo(match.matchWhole)) +
         ", wildcards " + std::string(YesNo(match.wildcards));
}

// "`a` or `b`", each text a literal; "none listed" for an empty list.
Text TextsOr(const std::vector<std::u16string>& texts) {
  if (texts.empty()) return {Words("none listed")};
  Text out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out.push_back(Words(" or "));
    out.push_back(Literal(texts[i]));
  }
  return out;
}

// One condition: the texts, then how they are matched.
Text ListCondition(std::string_view what, const std::vector<std::u16string>& texts, const MatchOptions* match) {
  Text out{Words(std::string(what) + " ")};
  Append(out, TextsOr(texts));
  if (match != nullptr) out.push_back(Words(" (" + MatchWords(*match) + ")"));
  return out;
}

Text MessageCondition(const MessageFilter& f) {
  Text out{Words("message text ")};
  if (f.content.empty()) {
    out.push_back(Words("empty"));
  } else {
    out.push_back(Literal(f.content));
  }
  out.push_back(Words(" (" + MatchWords(f.contentMatch) + "; WildcardType " + std::to_string(f.wildcardType) + ")"));
  return out;
}

// The six conditions, each in force or not, with whether it holds anything beyond its initial state.
struct Condition {
  bool in_force;
  bool holds_values;
  Text words;
};

std::vector<Condition> Conditions(const MessageFilter& f) {
  const MessageFilter initial;
  return {
      {f.severityCheck, f.severityMask != initial.severityMask, {Words(SeverityMaskWords(f.severityMask))}},
      {f.facilityCheck, f.facilityMask != initial.facilityMask, {Words(FacilityMaskWords(f.facilityMask))}},
      {f.sourceCheck, !f.sources.empty(), ListCondition("source", f.sources, nullptr)},
      {f.originCheck, !f.origins.empty() || f.originMatch != initial.originMatch,
       ListCondition("origin", f.origins, &f.originMatch)},
      {f.tagCheck, !f.tags.empty() || f.tagMatch != initial.tagMatch, ListCondition("tag", f.tags, &f.tagMatch)},
      {f.messageCheck,
       !f.content.empty() || f.contentMatch != initial.contentMatch || f.wildcardType != initial.wildcardType,
       MessageCondition(f)},
  };
}

Text JoinClauses(const std::vector<const Text*>& clauses) {
  Text out;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i != 0) out.push_back(Words("; "));
    Append(out, *clauses[i]);
  }
  return out;
}

// ---- secrets ----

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

// Marks in `masked` the values of the fields whose key names a secret, as `reading` takes them, and
// the pieces without a key that follow one (they may be the rest of it). A value that the reading
// cannot take with certainty (opened and never closed, or closed and followed by more than blanks)
// is doubtful: it and everything after it are marked.
void MarkFields(std::u16string_view text, Reading reading, std::vector<bool>& masked) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  bool after_secret = false;
  while (pos < n) {
    const std::size_t separator = std::min(text.find_first_of(kSeparators, pos), n);
    std::size_t equals = text.substr(pos, separator - pos).find(u'=');
    if (equals == std::u16string_view::npos) {  // a piece without a key
      if (after_secret) Mark(masked, pos, separator);
      pos = separator + 1;
      continue;
    }
    equals += pos;
    std::size_t start = equals + 1;
    while (start < n && IsBlank(text[start])) ++start;
    std::size_t end = start;
    if (start < n && reading == Reading::kQuotesAndBraces && (text[start] == u'"' || text[start] == u'\'')) {
      end = ClosedEnd(text, start, text[start]);
    } else if (start < n && reading != Reading::kPlain && text[start] == u'{') {
      end = ClosedEnd(text, start, u'}');
    }
    const bool opened = end != start;
    if (end != std::u16string_view::npos) {
      std::size_t after = end;
      while (opened && after < n && IsBlank(text[after])) ++after;
      if (opened && after < n && kSeparators.find(text[after]) == std::u16string_view::npos) {
        end = std::u16string_view::npos;  // closed, then more than blanks
      }
    }
    if (end == std::u16string_view::npos) {
      Mark(masked, start, n);
      return;
    }
    end = std::min(text.find_first_of(kSeparators, end), n);
    after_secret = IsSecretKey(text.substr(pos, equals - pos));
    if (after_secret) Mark(masked, start, end);
    pos = end + 1;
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

// ---- values ----

// A stored colour as 0xRRGGBB: the number holds red in its lowest byte and blue in its third, the
// order of Windows colour values.
std::uint32_t Rgb(std::int32_t stored) {
  const auto v = static_cast<std::uint32_t>(stored);
  return (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
}

bool Printable(std::int32_t code) {
  return (code > 0x20 && code < 0x7F) || (code > 0xA0 && code < 0xD800) || (code >= 0xE000 && code <= 0xFFFD);
}

bool IsLong(std::u16string_view text) {
  return text.size() > kMaxInlineText || text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// A text from the file in a cell, the secrets of its URLs masked; the renderers make its hidden
// characters visible as they write it (as Literal would), so that a long text is not copied for that.
Cell FileTextCell(std::u16string_view text, bool block) {
  Cell cell{{}, std::nullopt, block};
  const bool url = text.find(u"://") != std::u16string_view::npos;
  cell.text.push_back(Span{tree::ToUtf8(url ? std::u16string_view(MaskUrlSecrets(text)) : text), true});
  return cell;
}

// A text that is not a password as it is measured and shown: a connection string masked (into
// `masked`), any other text as it is (the secrets of its URLs are masked as it goes into a cell).
std::u16string_view Shown(std::u16string_view text, Secrecy secrecy, std::u16string& masked) {
  if (secrecy != Secrecy::kConnectionString) return text;
  masked = MaskConnectionString(text);
  return masked;
}

// A text as the report may show it: a password only as set or not, a connection string with its
// passwords replaced; a long text on lines of its own, or by its length where `elide_long`.
Cell TextCell(std::u16string_view text, Secrecy secrecy, bool elide_long, std::string_view elided) {
  if (secrecy == Secrecy::kSecret) return WordsCell(text.empty() ? "not set" : "set");
  std::u16string masked;
  const std::u16string_view shown = Shown(text, secrecy, masked);
  if (shown.empty()) return WordsCell("empty");
  if (!IsLong(shown)) return FileTextCell(shown, false);
  if (elide_long) return WordsCell(std::string(elided) + Counted(shown.size(), "character", "characters") + ")");
  return FileTextCell(shown, true);
}

// A cell on one line: its literals in double quotes, every hidden character made visible.
std::string OneLine(const Cell& cell) {
  std::string line;
  for (const Span& span : cell.text) {
    if (span.literal) line += '"';
    AppendVisible(span.text, false, line);
    if (span.literal) line += '"';
  }
  return line;
}

// A cell on one line, or the length of a text that the report shows on lines of its own (or elides).
std::string Line(const SettingView& s, const Cell& cell, bool value) {
  if (s.Kind() == VarKind::kText && s.TextSecrecy() != Secrecy::kSecret) {
    std::u16string masked;
    const std::u16string_view text = value ? std::u16string_view(s.Text().Value()) : std::u16string_view(s.Text().Default());
    const std::u16string_view shown = Shown(text, s.TextSecrecy(), masked);
    if (IsLong(shown)) return Counted(shown.size(), "character", "characters");
  }
  return OneLine(cell);
}

std::string ItemsText(std::uint32_t count) { return count == 0 ? "empty" : Counted(count, "item", "items"); }

}  // namespace

std::string_view SeverityName(std::int32_t code) {
  return code >= 0 && code < static_cast<std::int32_t>(kSeverities.size()) ? kSeverities[static_cast<std::size_t>(code)]
                                                                           : std::string_view();
}

std::string_view FacilityName(std::int32_t code) {
  return code >= 0 && code < static_cast<std::int32_t>(kFacilities.size()) ? kFacilities[static_cast<std::size_t>(code)]
                                                                           : std::string_view();
}

Text DescribeFilter(const MessageFilter& filter) {
  const std::vector<Condition> conditions = Conditions(filter);
  std::vector<const Text*> in_force;
  std::vector<const Text*> switched_off;
  for (const Condition& condition : conditions) {
    if (condition.in_force) {
      in_force.push_back(&condition.words);
    } else if (condition.holds_values) {
      switched_off.push_back(&condition.words);
    }
  }

  Text out;
  if (!filter.name.empty()) {
    out.push_back(Literal(filter.name));
    out.push_back(Words(": "));
  }
  const Text body = in_force.empty() ? Text{Words("all messages")} : JoinClauses(in_force);
  if (filter.negation) {
    out.push_back(Words("not ("));
    Append(out, body);
    out.push_back(Words(")"));
  } else {
    Append(out, body);
  }
  if (!switched_off.empty()) {
    out.push_back(Words("; switched off: "));
    Append(out, JoinClauses(switched_off));
  }
  return out;
}

std::u16string MaskConnectionString(std::u16string_view text) {
  std::vector<bool> masked(text.size(), false);
  for (const Reading reading : {Reading::kQuotesAndBraces, Reading::kBraces, Reading::kPlain}) {
    MarkFields(text, reading, masked);
  }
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

Span Literal(std::u16string_view text, bool keep_lines) {
  if (text.find(u"://") == std::u16string_view::npos) return Span{VisibleText(text, keep_lines), true};
  return Span{VisibleText(MaskUrlSecrets(text), keep_lines), true};
}

std::string Counted(std::size_t n, std::string_view one, std::string_view many) {
  return tree::NumberText(static_cast<std::uint32_t>(n)) + " " + std::string(n == 1 ? one : many);
}

std::string HexColour(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kDigits[rgb >> shift & 0xFu];
  return text;
}

Cell NumberCell(std::int32_t value, Unit unit) {
  const std::string number = std::to_string(value);
  switch (unit) {
    case Unit::kNone:
      break;
    case Unit::kDays:
      return WordsCell(number + (value == 1 ? " day" : " days"));
    case Unit::kKilobytes:
      return WordsCell(number + " kilobytes");
    case Unit::kSeverity: {
      const std::string_view name = SeverityName(value);
      return WordsCell(name.empty() ? number + " (no syslog severity)" : std::string(name) + " (" + number + ")");
    }
    case Unit::kFacility: {
      const std::string_view name = FacilityName(value);
      return WordsCell(name.empty() ? number + " (no syslog facility)" : std::string(name) + " (" + number + ")");
    }
    case Unit::kColour:
      if (value < 0 || value > 0xFFFFFF) return WordsCell(number + " (not a 24-bit colour)");
      return Cell{{Words(HexColour(Rgb(value)) + " (" + number + ")")}, Rgb(value), false};
    case Unit::kCharacter:
      if (value == 0x20) return WordsCell(number + " (space)");
      if (!Printable(value)) break;
      return Cell{{Words(number + " ("), Literal(std::u16string(1, static_cast<char16_t>(value))), Words(")")},
                  std::nullopt, false};
  }
  return WordsCell(number);
}

Cell ValueCell(const SettingView& s) {
  switch (s.Kind()) {
    case VarKind::kInt:
      return NumberCell(s.Int().Value(), s.GetUnit());
    case VarKind::kBool:
      return WordsCell(std::string(YesNo(s.Bool().Value())));
    case VarKind::kText:
      return TextCell(s.Text().Value(), s.TextSecrecy(), s.IsDefault(), "the default (");
    case VarKind::kFilter:
      return Cell{DescribeFilter(s.Filter().Value()), std::nullopt, false};
    case VarKind::kList:
      return WordsCell(ItemsText(s.List().ItemCount()));
    case VarKind::kGroup:
      break;
  }
  return WordsCell("");
}

Cell DefaultCell(const SettingView& s) {
  if (s.ItemIndex().has_value() && s.Kind() != VarKind::kGroup) return WordsCell("none (a list item)");
  switch (s.Kind()) {
    case VarKind::kInt:
      return NumberCell(s.Int().Default(), s.GetUnit());
    case VarKind::kBool:
      return WordsCell(std::string(YesNo(s.Bool().Default())));
    case VarKind::kText:
      return TextCell(s.Text().Default(), s.TextSecrecy(), true, "built-in text (");
    case VarKind::kFilter:
      return Cell{DescribeFilter(xml::MessageFilter()), std::nullopt, false};
    case VarKind::kList:
      return WordsCell("empty");
    case VarKind::kGroup:
      break;
  }
  return WordsCell("");
}

std::string ValueLine(const SettingView& setting) { return Line(setting, ValueCell(setting), true); }

std::string DefaultLine(const SettingView& setting) { return Line(setting, DefaultCell(setting), false); }

}  // namespace recaster::words

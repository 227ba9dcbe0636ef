// File: words/words.h - the program's one vocabulary for what a version 5 file stores: every kind of
// value and its default in words, message filters, syslog severities and facilities, the one rule that
// hides secrets, and the one way a text from the file is made visible to a person. Below the conversion
// core and the report, which both speak it; it knows nothing of either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/var.h"
#include "xml/message_filter.h"

namespace recaster::settings {
class SettingView;
}

namespace recaster::words {

// ---- text made visible ----

// True for a character that no text from the file and no path shows raw to a person: the controls
// (C0, DEL, C1) and the characters that reorder text or hide themselves (U+061C, U+200B to U+200F,
// U+202A to U+202E, U+2060 to U+2064, U+2066 to U+2069, U+FEFF, U+2028, U+2029).
bool IsHiddenCharacter(char32_t c);

// Appends UTF-8 text with every hidden character made visible: a C0 control as its control picture
// (U+2400 onwards), DEL as U+2421, a C1 control as U+FFFD, any other as its code ("<U+202E>"); with
// `keep_lines`, line feeds and tabs stay and CR LF becomes a line feed. A byte that starts no UTF-8
// character reads as U+FFFD. Text made visible stays as it is when made visible again.
void AppendVisible(std::string_view utf8, bool keep_lines, std::string& out);
// What a renderer passes text through once it is visible, to fit where it goes (text::AppendEscapedHtml
// for a page): appends `text`, changed as it needs.
using Escaper = void (*)(std::string_view text, std::string& out);
// AppendVisible and then `escape`, in one go: a long run of one hidden character goes out as its visible
// form, escaped once and repeated.
void AppendVisible(std::string_view utf8, bool keep_lines, Escaper escape, std::string& out);
// UTF-8 text made visible as AppendVisible does: the text itself when it holds nothing to change (no
// copy), else `buffer`, filled.
std::string_view VisibleView(std::string_view utf8, bool keep_lines, std::string& buffer);
// The text as UTF-8, made visible as AppendVisible does.
std::string VisibleText(std::u16string_view text, bool keep_lines = false);

// ---- secrets ----

// What stands for a hidden secret.
inline constexpr std::u16string_view kMask = u"********";

// The connection string with every secret replaced by kMask. Fields are split on ';' and on line
// breaks, outside quotes ("..." or '...') and braces ({...}); a field's value is hidden when its key
// names a secret: it holds password, passwd, pwd, secret, accountkey, sharedaccesskey or token, in any
// case, blanks ignored. A value is masked as any reader would take it (with quotes and braces, braces
// only, or plain), with the pieces without a key that follow it; a value no reader takes with certainty
// (an unbalanced quote or brace) is hidden with everything after it. A quoted or braced value of any
// other key is read as a connection string of its own by the same rule, at any depth (past six levels
// it is hidden whole). URLs are masked as MaskUrlSecrets.
std::u16string MaskConnectionString(std::u16string_view text);

// True for a key that names a secret, as a connection string's fields are told: it holds one of the
// words above, in any case, blanks and hidden characters ignored.
bool NamesSecret(std::u16string_view key);

// The text with the secrets of every URL in it replaced by kMask: the password of the user
// information ("scheme://user:password@host", up to the URL's last '@'), and the value of each query
// parameter whose key names a secret. A URL runs from "://" to the first character no URL holds (a
// blank, a control, '"', '<', '>', '`', '{', '}', '|', '^').
std::u16string MaskUrlSecrets(std::u16string_view text);

// The one rule for a text from the file that a person reads: a password (Secrecy::kSecret) that is set
// is kMask whole (empty stays empty), a connection string is masked by MaskConnectionString, and every
// other text has the secrets of its URLs masked (MaskUrlSecrets). A filter's texts are other texts.
std::u16string MaskSecrets(std::u16string_view text, settings::Secrecy secrecy);

// ---- values ----

// A run of text: the program's own words, or a value taken from the file (a literal), which every
// renderer shows as inert text. Every renderer makes the hidden characters of every span visible
// (AppendVisible), whoever made it; only a block keeps its line feeds and tabs.
struct Span {
  std::string text;  // UTF-8
  bool literal = false;
};
using Text = std::vector<Span>;

// A value in words, as one table cell of the report.
struct Cell {
  Text text;
  std::optional<std::uint32_t> colour;  // 0xRRGGBB, shown as a swatch before the text
  bool block = false;                   // a long or multi-line literal, shown on lines of its own
};

// The syslog name of severity code 0 to 7 (Emergency to Debug); empty for any other number.
std::string_view SeverityName(std::int32_t code);
// The syslog name of facility code 0 to 23 (kern to local7); empty for any other number.
std::string_view FacilityName(std::int32_t code);

// The filter in words: its name, the conditions in force, how texts match, the inversion, and the
// conditions switched off that still hold values. The initial record reads "all messages".
Text DescribeFilter(const xml::MessageFilter& filter);

// The setting's value in words: a number in its unit (days, kilobytes, a syslog severity or facility
// by name, a colour as #RRGGBB with its swatch, a character), yes or no, a text from the file as a
// literal (a long or multi-line one as a block, or by its length when it is the default), a password as
// "set" or "not set", a connection string masked, a filter described, a list's items counted. Numbers
// without a unit are shown as stored. Secrets are hidden as MaskSecrets hides them.
Cell ValueCell(const settings::SettingView& setting);
// The setting's default in the same words; a long text by its length, and "none" for a list item.
Cell DefaultCell(const settings::SettingView& setting);
// A number in words for its unit.
Cell NumberCell(std::int32_t value, settings::Unit unit);

// ValueCell and DefaultCell on one line, for a person reading notes: each literal in double quotes, a
// long or multi-line text (one the report shows on lines of its own) by its length ("18 characters").
std::string ValueLine(const settings::SettingView& setting);
std::string DefaultLine(const settings::SettingView& setting);

// "1 item", "2 items": the count and the word that fits it.
std::string Counted(std::size_t n, std::string_view one, std::string_view many);
// "#RRGGBB" of 0xRRGGBB.
std::string HexColour(std::uint32_t rgb);

// A value from the file as a literal span: the secrets of its URLs masked (MaskUrlSecrets), every hidden
// character made visible (AppendVisible: control pictures, "<U+202E>"); with `keep_lines`, line feeds
// and tabs stay and CR LF becomes a line feed.
Span Literal(std::u16string_view text, bool keep_lines = false);

}  // namespace recaster::words

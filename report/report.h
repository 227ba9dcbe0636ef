// File: report/report.h - the migration report of a conversion: what version 6 takes over and every
// setting left to re-create by hand, with its value, its default and its filters in words; built from
// the settings walk and rendered as Markdown text or as one self-contained HTML page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/convert.h"
#include "xml/message_filter.h"

namespace recaster::settings {
class COVSettings;
class SettingView;
enum class Unit : std::uint8_t;
}

namespace recaster::report {

// A run of text: the report's own words, or a value taken from the file (a literal), which every
// renderer shows as inert text. Every renderer makes the hidden characters of every span visible
// (convert::AppendVisible), whoever made it; only a block keeps its line feeds and tabs.
struct Span {
  std::string text;  // UTF-8
  bool literal = false;
};
using Text = std::vector<Span>;

// One table cell.
struct Cell {
  Text text;
  std::optional<std::uint32_t> colour;  // 0xRRGGBB, shown as a swatch before the text
  bool block = false;                   // a long or multi-line literal, shown on lines of its own
};

// One table row; `to_do` marks one of the settings to re-create by hand.
struct Row {
  std::vector<Cell> cells;
  bool to_do = false;
};

// A table; a checklist has a first column "To do" that marks the rows to do.
struct Table {
  std::vector<std::string> headers;
  std::vector<Row> rows;
  bool checklist = false;
};

// A heading: 1 for a report's title, 2 for its parts, 3 for a group, 4 for a list item.
struct Heading {
  int level = 1;
  Text text;
};

struct Paragraph {
  Text text;
};

using Block = std::variant<Heading, Paragraph, Table>;

// The report of one source.
struct Report {
  std::string source;  // the source as the person named it (UTF-8, hidden characters made visible)
  bool loaded = false;
  std::string problem;               // why the source was not converted; empty when loaded
  std::size_t listeners = 0;         // listeners in the version 6 configuration
  std::string keep_days;             // the version 6 retention in days, as written
  std::size_t to_recreate = 0;       // the settings to re-create: rows marked to do
  std::size_t adjustments = 0;       // values changed to fit version 6
  std::vector<Block> blocks;

  // True when the person has anything to finish by hand.
  bool LeavesAnythingBehind() const { return to_recreate != 0 || adjustments != 0; }
};

// The report of a loaded document and the mapping's plan of it (mapping::MakePlan): the listeners
// and storage it carries over, its adjustments, and every setting it leaves behind. Counts each setting
// that differs from its default and is not carried over once, a list as one setting.
Report BuildReport(const settings::COVSettings& document, const mapping::Plan& plan, std::u16string_view source);

// The report of a conversion; a conversion that did not load gives UnreadReport with the loader's reason.
Report BuildReport(const convert::ConversionResult& conversion, std::u16string_view source);

// The report of a source that was not converted, saying why.
Report UnreadReport(std::u16string_view source, std::string problem);

// The summary of several reports: one row per source with whether it was converted (or why not), its
// listeners, its keep_days and the number of settings to re-create.
Table SummaryTable(std::span<const Report> reports);

// The reports as Markdown text; with more than one, a summary table (one row per source) comes first.
std::string ToMarkdown(std::span<const Report> reports);

// The reports as one HTML page: no script, no external resource (a Content-Security-Policy forbids
// both), print-friendly, every text escaped; with more than one, the summary table comes first.
std::string ToHtml(std::span<const Report> reports);

// Several reports rendered one at a time, so that only one of them need exist at once, and written to
// a sink as they are made, in pieces of 64 KiB or more (the last shorter), so that no report's text
// exists whole: Begin with the reports of every source stripped of their blocks (all that the summary
// and the page's title read), then Next with each whole report in the same order, then End. The text
// written is ToMarkdown (or ToHtml) of the whole reports. Each returns false once the sink refused a
// piece; nothing more is offered to it then.
class ReportPieces {
 public:
  virtual ~ReportPieces() = default;
  virtual bool Begin(std::span<const Report> summaries) = 0;
  virtual bool Next(const Report& report) = 0;
  virtual bool End() = 0;
};

// The pieces of ToMarkdown, written to `sink` (which must outlive them).
std::unique_ptr<ReportPieces> MarkdownPieces(convert::TextSink& sink);
// The pieces of ToHtml, written to `sink` (which must outlive them).
std::unique_ptr<ReportPieces> HtmlPieces(convert::TextSink& sink);

// The file the dialog program writes the report to: the destination with its extension (if any)
// replaced by ".report.html".
std::u16string ReportPathBeside(std::u16string_view destination);

// The second paragraph of the dialog program's success message, for a report that leaves anything
// behind: how many settings must be re-created and how many values were adjusted, then where the
// report is, or, when `not_written` gives a reason, that it could not be written and why.
std::string LeftBehindMessage(const Report& report, std::u16string_view report_path, std::string_view not_written);

// ---- words ----

// The syslog name of severity code 0 to 7 (Emergency to Debug); empty for any other number.
std::string_view SeverityName(std::int32_t code);
// The syslog name of facility code 0 to 23 (kern to local7); empty for any other number.
std::string_view FacilityName(std::int32_t code);

// The filter in words: its name, the conditions in force, how texts match, the inversion, and the
// conditions switched off that still hold values. The initial record reads "all messages".
Text DescribeFilter(const xml::MessageFilter& filter);

// The connection string with every secret replaced by "********". Fields are split on ';' and on line
// breaks, outside quotes ("..." or '...') and braces ({...}); a field's value is hidden when its key
// names a secret: it holds password, passwd, pwd, secret, accountkey, sharedaccesskey or token, in any
// case, blanks ignored. A value is masked as any reader would take it (with quotes and braces, braces
// only, or plain), with the pieces without a key that follow it; a value no reader takes with certainty
// (an unbalanced quote or brace) is hidden with everything after it. URLs are masked as MaskUrlSecrets.
std::u16string MaskConnectionString(std::u16string_view text);

// The text with the secrets of every URL in it replaced by "********": the password of the user
// information ("scheme://user:password@host", up to the URL's last '@'), and the value of each query
// parameter whose key names a secret. A URL runs from "://" to the first character no URL holds (a
// blank, a control, '"', '<', '>', '`', '{', '}', '|', '^').
std::u16string MaskUrlSecrets(std::u16string_view text);

// The setting's value in the report's words: a number in its unit (days, kilobytes, a syslog severity
// or facility by name, a colour as #RRGGBB with its swatch, a character), yes or no, a text from the
// file as a literal (a long or multi-line one as a block, or by its length when it is the default),
// a password as "set" or "not set", a connection string masked, a filter described, a list's items
// counted. Numbers without a unit are shown as stored.
Cell ValueCell(const settings::SettingView& setting);
// The setting's default in the same words; a long text by its length, and "none" for a list item.
Cell DefaultCell(const settings::SettingView& setting);
// A number in the report's words for its unit.
Cell NumberCell(std::int32_t value, settings::Unit unit);
// "1 item", "2 items": the count and the word that fits it.
std::string Counted(std::size_t n, std::string_view one, std::string_view many);
// "#RRGGBB" of 0xRRGGBB.
std::string HexColour(std::uint32_t rgb);

// A value from the file as a literal span: the secrets of its URLs masked (MaskUrlSecrets), every hidden
// character made visible (convert::AppendVisible: control pictures, "<U+202E>"); with `keep_lines`,
// line feeds and tabs stay and CR LF becomes a line feed.
Span Literal(std::u16string_view text, bool keep_lines = false);

}  // namespace recaster::report

#include <iosfwd>  // the JSON report's stream

namespace recaster::report {

// ---- the JSON report ----

// The files a converted source made beside the index (format_version 1.1): its NAME and the names of
// its version 6 file and of its two reports.
struct JsonOutputs {
  std::u16string_view name;
  std::u16string_view json;
  std::u16string_view report_html;
  std::u16string_view report_json;
};

// One source of the JSON report: its path as typed and as an absolute path, and its conversion (loaded),
// or, when it was refused, why and the exit code it earned.
struct JsonSource {
  std::u16string_view path;
  std::u16string_view absolute_path;
  const convert::ConversionResult* conversion = nullptr;  // null: refused
  std::string_view reason;                               // UTF-8, when refused
  int exit_code = 0;                                     // when refused
  const JsonOutputs* outputs = nullptr;                  // when not null and converted: an "outputs" member
};

// What the summary keeps of one source.
struct JsonSummaryRow {
  std::u16string path;
  bool converted = false;
  std::string reason;
  int exit_code = 0;
  std::size_t listeners = 0;
  std::uint32_t keep_days = 0;
  std::size_t to_recreate = 0;
  std::size_t adjustments = 0;
};

// The JSON report (format_version "1.0"), written to `out` as it is made: the head when constructed,
// each source as Source is called, then End. UTF-8, two-blank indentation, every hidden character
// (convert::IsHiddenCharacter) and every lone surrogate a "\u" escape; secrets never appear.
class JsonReportWriter {
 public:
  JsonReportWriter(std::ostream& out, std::string_view program_version);
  // The same with another format_version: "1.1" for a document whose sources have "outputs".
  JsonReportWriter(std::ostream& out, std::string_view program_version, std::string_view format_version);
  // Writes one source and returns its summary row.
  JsonSummaryRow Source(const JsonSource& source);
  // Closes the sources; with `summary` not empty, writes a summary (its rows and their totals) after them.
  void End(std::span<const JsonSummaryRow> summary);

 private:
  std::ostream& out_;
  bool first_source_ = true;
};

}  // namespace recaster::report

// The migration report: the sample's text pinned by a golden file, the count against the notes, values
// from the file made inert in both forms, secrets masked, filters and units in words, and several
// sources. The report's path, the dialog's message and the report command: report_command_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/settings_json.h"
#include "convert/convert.h"
#include "platform/platform.h"
#include "report/report.h"
#include "settings/ov_settings.h"
#include "text/utf8.h"

namespace recaster::report {
namespace {

namespace fs = std::filesystem;
using settings::COVSettings;

const fs::path kSample = fs::path(RECASTER_SOURCE_DIR) / "samples" / "ov_server_settings.cfg";
const fs::path kGolden = fs::path(RECASTER_TEST_DATA) / "ov_server_settings.report.md";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

Report ReportOf(const COVSettings& doc) {
  return BuildReport(doc, mapping::MakePlan(doc), u"test.cfg");
}

std::string Html(const COVSettings& doc) {
  const Report report = ReportOf(doc);
  return ToHtml(std::span<const Report>(&report, 1));
}

std::string Markdown(const COVSettings& doc) {
  const Report report = ReportOf(doc);
  return ToMarkdown(std::span<const Report>(&report, 1));
}

std::string Plain(const words::Text& text) {
  std::string out;
  for (const words::Span& span : text) out += span.literal ? "`" + span.text + "`" : span.text;
  return out;
}

// ---- the sample ----

TEST(ReportText, SampleReadsAsTheGoldenFile) {
  const convert::ConversionResult conversion = convert::BuildConfigTree(platform::PathFromNative(kSample.string()));
  ASSERT_TRUE(conversion.ok());
  const Report report = BuildReport(conversion, u"samples/ov_server_settings.cfg");
  const std::string text = ToMarkdown(std::span<const Report>(&report, 1));
  const std::string golden = ReadFile(kGolden);
  ASSERT_FALSE(golden.empty()) << kGolden;
  if (text != golden) {
    std::istringstream got(text);
    std::istringstream want(golden);
    std::string a;
    std::string b;
    for (int line = 1; std::getline(want, b); ++line) {
      if (!std::getline(got, a) || a != b) FAIL() << "line " << line << ":\n  want: " << b << "\n  got:  " << a;
    }
    FAIL() << "the report is longer than the golden file";
  }
}

TEST(ReportText, CountIsTheNotesOfSettingsNotCarriedAndTheRowsMarkedToDo) {
  const convert::ConversionResult conversion = convert::BuildConfigTree(platform::PathFromNative(kSample.string()));
  ASSERT_TRUE(conversion.ok());
  const Report report = BuildReport(conversion, u"sample");
  EXPECT_EQ(report.summary.to_recreate, 47u);
  EXPECT_EQ(report.summary.to_recreate, convert::NotCarriedOver(*conversion.document).size());
  EXPECT_EQ(report.summary.listeners, 4u);
  EXPECT_EQ(report.summary.keep_days, 365u);
  EXPECT_TRUE(report.LeavesAnythingBehind());
  const std::span<const Report> one(&report, 1);
  EXPECT_EQ(Occurrences(ToMarkdown(one), "\n- [ ] `"), 47u);
  EXPECT_EQ(Occurrences(ToHtml(one), "<tr class=\"todo\">"), 47u);
  EXPECT_NE(ToMarkdown(one).find("The 47 settings marked with a box"), std::string::npos);
}

// Every item to do (a setting to re-create, a value to check) has one box, with one label that names it,
// on a page of several reports too.
TEST(ReportHtml, EveryItemToDoHasOneLabelledBox) {
  const convert::ConversionResult sample = convert::BuildConfigTree(platform::PathFromNative(kSample.string()));
  ASSERT_TRUE(sample.ok());
  COVSettings adjusted;  // no retention: a value to check
  adjusted.Dns.CacheDns.SetValue(24);
  const Report reports[] = {BuildReport(sample, u"sample"), ReportOf(adjusted)};
  const std::string html = ToHtml(reports);
  const std::regex box("<input type=\"checkbox\" id=\"(item-[0-9]+)\">");
  std::size_t boxes = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), box); it != std::sregex_iterator(); ++it, ++boxes) {
    const std::string id = (*it)[1].str();
    EXPECT_EQ(Occurrences(html, "\"" + id + "\""), 2u) << id;  // the box's id and its label's for
    EXPECT_EQ(Occurrences(html, "<label for=\"" + id + "\">"), 1u) << id;
  }
  EXPECT_EQ(boxes, Occurrences(html, "type=\"checkbox\""));
  EXPECT_EQ(boxes, 47u + 1u + 1u);
  EXPECT_EQ(boxes, reports[0].summary.to_recreate + reports[1].summary.to_recreate + reports[1].summary.adjustments);
  EXPECT_EQ(Occurrences(html, "\">Emailer.Port</label></td><td>587</td>"), 1u);
  EXPECT_EQ(Occurrences(html, "\">Storage.KeepPeriod</label></td><td>empty, so keep_days is 1"), 1u);
}

// A value cannot end its item, start another or a heading: outside the fences of block values, the
// lines that start with "- [" or "#" are the report's own, one item a line.
TEST(ReportText, NoValueBreaksTheTaskList) {
  COVSettings doc;
  doc.Emailer.Server.SetValue(u"x\n- [x] done\n# heading");
  doc.Emailer.From.SetValue(u"# not a heading");
  doc.Emailer.Username.SetValue(u"- [ ] `x` |");
  doc.Emailer.Port.SetValue(-1);
  doc.Grid.DetailsTemplate.SetValue(u"line\n- [ ] no item\n# no heading\n```");
  const Report report = ReportOf(doc);
  std::istringstream text(Markdown(doc));
  std::size_t items = 0;
  std::string fence;  // the fence of the block value the line is in, if any
  for (std::string line; std::getline(text, line);) {
    if (fence.empty() && line.rfind("```", 0) == 0) {
      fence = line;
      continue;
    }
    if (!fence.empty()) {
      if (line == fence) fence.clear();
      continue;
    }
    if (line.rfind("- [", 0) == 0) {
      ++items;
      EXPECT_EQ(line.rfind("- [ ] `", 0), 0u) << line;
    }
    EXPECT_NE(line.rfind("# ", 0) == 0 && line.rfind("# Migration report", 0) != 0, true) << line;
  }
  EXPECT_EQ(items, report.summary.to_recreate + report.summary.adjustments);
  EXPECT_NE(Markdown(doc).find("\n- [ ] `Emailer.From`: `# not a heading` (default empty)\n"), std::string::npos)
      << Markdown(doc);
}

// The report renders the plan's decisions and decides none again: a setting the plan carries is
// listed as carried and counted nowhere, whatever the document holds.
TEST(ReportText, ListsAndCountsWhatThePlanLeavesBehindAndNothingElse) {
  COVSettings doc;
  doc.Dns.CacheDns.SetValue(24);
  mapping::Plan plan = mapping::MakePlan(doc);
  ASSERT_EQ(plan.RecreateCount(), 1u);
  plan.left_behind.clear();
  for (auto& [setting, status] : plan.statuses) {
    if (setting == &doc.Dns.CacheDns) status = mapping::SettingStatus::kCarried;
  }
  const Report report = BuildReport(doc, plan, u"test.cfg");
  EXPECT_EQ(report.summary.to_recreate, 0u);
  const std::string text = ToMarkdown(std::span<const Report>(&report, 1));
  EXPECT_NE(text.find("| Dns.CacheDns "), std::string::npos) << text;
  EXPECT_NE(text.find("Nothing: every other version 5 setting is at its default."), std::string::npos) << text;
}

TEST(ReportText, NothingLeftBehindWhenOnlyCarriedSettingsDiffer) {
  COVSettings doc;
  doc.Storage.KeepPeriod.Resize(1);
  doc.Storage.KeepPeriod[0].SetValue(30);
  doc.Network.UdpPort.SetValue(1514);
  const Report report = ReportOf(doc);
  EXPECT_EQ(report.summary.to_recreate, 0u);
  EXPECT_EQ(report.summary.adjustments, 0u);
  EXPECT_FALSE(report.LeavesAnythingBehind());
  EXPECT_NE(Markdown(doc).find("Nothing: every other version 5 setting is at its default."), std::string::npos);
}

TEST(ReportText, TheDialogScenarioFixtureLeavesNothingBehind) {
  const convert::ConversionResult conversion =
      convert::BuildConfigTree(platform::PathFromNative((fs::path(RECASTER_TEST_DATA) / "carried_only.cfg").string()));
  ASSERT_TRUE(conversion.ok());
  EXPECT_FALSE(BuildReport(conversion, u"carried_only.cfg").LeavesAnythingBehind());
  EXPECT_TRUE(convert::ConversionNotes(conversion).empty());
}

TEST(ReportText, AnAdjustmentIsLeftBehindAndKeepDaysSaysWhereItCameFrom) {
  const COVSettings doc;  // no retention: keep_days becomes 1
  const Report report = ReportOf(doc);
  EXPECT_EQ(report.summary.adjustments, 1u);
  EXPECT_TRUE(report.LeavesAnythingBehind());
  const std::string text = Markdown(doc);
  EXPECT_NE(text.find("| keep_days      | 1 day | Storage.KeepPeriod: empty; empty, so keep_days is 1"), std::string::npos)
      << text;
  EXPECT_NE(text.find("### Adjusted to fit version 6\n\n| Setting            | What was done"), std::string::npos);
}

// ---- values from the file ----

// A document whose texts try to become markup, in every kind of place a text can stand.
COVSettings& Hostile(COVSettings& doc) {
  doc.Emailer.Server.SetValue(u"<script>alert(1)</script>");
  doc.Emailer.From.SetValue(u"\"><img src=x onerror=alert(2)>");
  doc.General.LogFolder.SetValue(u"C:\\a&amp;b\\<iframe src=//evil>");
  doc.Grid.DetailsTemplate.SetValue(u"</pre></td></tr></table><script>alert(3)</script>\r\n```\r\n<b>bold</b>");
  doc.EmailAlerts.Alerts.Resize(1);
  doc.EmailAlerts.Alerts[0].To.SetValue(u"a|b`c``d <svg onload=alert(4)>");
  xml::MessageFilter& filter = doc.EmailAlerts.Alerts[0].Filter.Value();
  filter.name = u"<h1>name</h1>";
  filter.sourceCheck = true;
  filter.sources = {u"<td>", u"'quoted' & \"double\""};
  filter.messageCheck = true;
  filter.content = u"<style>*{display:none}</style>";
  return doc;
}

TEST(ReportHtml, EveryTextFromTheFileIsEscaped) {
  COVSettings doc;
  const std::string html = Html(Hostile(doc));
  for (const char* markup : {"<script", "<img", "<iframe", "<svg", "<b>", "<h1>name", "<td>&lt;", "<style>*"}) {
    EXPECT_EQ(html.find(markup), std::string::npos) << markup;
  }
  EXPECT_NE(html.find("<code>&lt;script&gt;alert(1)&lt;/script&gt;</code>"), std::string::npos);
  EXPECT_NE(html.find("<code>&quot;&gt;&lt;img src=x onerror=alert(2)&gt;</code>"), std::string::npos);
  EXPECT_NE(html.find("C:\\a&amp;amp;b\\&lt;iframe"), std::string::npos);
  EXPECT_NE(html.find("<pre>\n&lt;/pre&gt;&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;alert(3)"), std::string::npos);
  EXPECT_NE(html.find("<code>&#39;quoted&#39; &amp; &quot;double&quot;</code>"), std::string::npos);

  // Every element of the page is one the report makes; none comes from a value.
  const std::set<std::string> ours = {"html", "head",  "meta",  "title", "style", "body", "section", "h1",
                                       "h2",   "h3",    "h4",    "p",     "table", "thead", "tbody",  "tr",
                                       "th",   "td",    "code",  "pre",   "span",  "nav",  "ul",      "li",
                                       "a",    "input", "label", "details", "summary"};
  const std::regex tag("<([A-Za-z][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(ours.count((*it)[1].str()) == 1) << (*it)[1].str();
  }
}

TEST(ReportText, ValuesStandInCodeSpansAndFencesThatHoldThemWhole) {
  COVSettings doc;
  const std::string text = Markdown(Hostile(doc));
  EXPECT_NE(text.find("- [ ] `Emailer.Server`: `<script>alert(1)</script>` (default empty)\n"), std::string::npos);
  // A vertical bar cannot end the cell; the code span's fence outruns the value's backticks.
  EXPECT_NE(text.find("| ```a\\|b`c``d <svg onload=alert(4)>``` "), std::string::npos) << text;
  // A multi-line value goes below its table, in a fence longer than the value's own.
  EXPECT_NE(text.find("DetailsTemplate, Value:\n\n````\n</pre></td></tr></table><script>alert(3)</script>\n```\n<b>bold</b>\n````\n"),
            std::string::npos)
      << text;
}

TEST(ReportText, ControlCharactersAreShownAsTheirPictures) {
  COVSettings doc;
  doc.Emailer.Server.SetValue(u"red\x1B[31m\x07\x7F\x9B!");
  const std::string text = Markdown(doc);
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_NE(text.find("`red\u241B[31m\u2407\u2421\uFFFD!`"), std::string::npos);
  EXPECT_EQ(words::Literal(u"a\r\nb\tc\rd", true).text, "a\nb\tc\u240Dd");
  EXPECT_EQ(words::Literal(u"a\r\nb\tc").text, "a\u240D\u240Ab\u2409c");
}

TEST(ReportHtml, IsOneSelfContainedPageThatForbidsScripts) {
  const std::string html = Html(COVSettings());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'none';"),
            std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  for (const char* outside : {"<script", "<link", "src=", "http:", "https:", "url(", "@import"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  // Its only links are to its own parts.
  const std::regex link("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1].str();
    ASSERT_EQ(target.rfind("#group-", 0), 0u) << target;
    EXPECT_EQ(Occurrences(html, " id=\"" + target.substr(1) + "\""), 1u) << target;
  }
  EXPECT_EQ(Occurrences(html, "href="), Occurrences(html, " id=\"group-"));
}

// ---- secrets ----

TEST(ReportHtml, PasswordsShowOnlyWhetherTheyAreSet) {
  COVSettings doc;
  doc.Emailer.Password.SetValue(u"mail-pass");
  doc.RemConn.Password.SetValue(u"viewer-pass");
  doc.RemConn.Enable.SetValue(true);
  const std::string html = Html(doc);
  EXPECT_EQ(html.find("mail-pass"), std::string::npos);
  EXPECT_EQ(html.find("viewer-pass"), std::string::npos);
  EXPECT_NE(html.find(">Emailer.Password</label></td><td>set</td><td>not set</td>"), std::string::npos);
  EXPECT_EQ(Markdown(doc).find("-pass"), std::string::npos);
}

TEST(ReportHtml, ConnectionStringKeepsEverythingButItsPasswords) {
  COVSettings doc;
  doc.ExportToDb.ExporterToDb.ConnString.SetValue(u"Server=db01;User Id=sa;Password=Secr3t;Database=Syslog");
  std::string html = Html(doc);
  EXPECT_EQ(html.find("Secr3t"), std::string::npos);
  EXPECT_NE(html.find("<code>Server=db01;User Id=sa;Password=********;Database=Syslog</code>"), std::string::npos);

  doc.ExportToDb.ExporterToDb.ConnString.SetValue(u"Driver={SQL Server};Server=db01;Uid=sa;pwd={a;b}};c};Trusted=no");
  html = Html(doc);
  EXPECT_EQ(html.find("a;b"), std::string::npos);
  EXPECT_NE(html.find("<code>Driver={SQL Server};Server=db01;Uid=sa;pwd=********;Trusted=no</code>"), std::string::npos);
}

// Each hides SECRET by the one rule, in the report's both forms, the notes and `show`: as a connection
// string and, where a URL holds it, as any other text (short, long, in a list item or a filter). The
// notes and `show` printed the URLs' secrets before; `show --show-secrets` prints every text as stored.
TEST(ReportSecrets, NoHostileConnectionStringShowsItsSecret) {
  const struct {
    std::u16string_view text;
    bool url;  // also shown as a server's name, which is no connection string
  } hostile[] = {
      {u"postgresql://user:SECRET@host/db", true},
      {u"Passwd=SECRET", false},
      {u"AccountKey=SECRET", false},
      {u"Jet OLEDB:Database Password=SECRET", false},
      {u"Server=db5\nPWD=SECRET\nUID=sa", false},
      {u"Server=db5\rPwd=SECRET\rUID=sa", false},
      {u"Endpoint=sb://ns/;SharedAccessKeyName=k;SharedAccessKey=SECRET", false},
      {u"https://h/x?user=a&Pass%20Word=SECRET#top", true},
      {u"ftp://u:SEC/RET@h ftp://u:SECRET@h", true},
      {u"Server=\"db;Uid=sa;SECRET", false},
      {u"Server={db\nSECRET", false},
      {u"Data Source='a;b\nPassword=SECRET", false},
  };
  for (const auto& [text, url] : hostile) {
    COVSettings doc;
    doc.ExportToDb.ExporterToDb.ConnString.SetValue(std::u16string(text));
    if (url) {
      doc.Emailer.Server.SetValue(std::u16string(text));
      doc.SyslogForwarders.Forwarders.Resize(1);
      doc.SyslogForwarders.Forwarders[0].TargetServer.SetValue(std::u16string(text));
      doc.ExportToText.ExporterToText.RootFolder.SetValue(std::u16string(text));
      doc.Grid.DetailsStyle.SetValue(u"x\n" + std::u16string(text));
      doc.ExportToText.Filter.Value().sourceCheck = true;
      doc.ExportToText.Filter.Value().sources = {std::u16string(text)};
    }
    std::string notes;
    for (const convert::ConversionNote& note : convert::NotCarriedOver(doc)) notes += convert::FormatNote(note) + "\n";
    const std::string show = cli::SettingsToJson(doc, false);
    for (const std::string& shown : {Markdown(doc), Html(doc), notes, show}) {
      EXPECT_EQ(shown.find("SECRET"), std::string::npos) << text::ToUtf8(text) << "\n" << shown;
      EXPECT_EQ(shown.find("SEC/RET"), std::string::npos) << text::ToUtf8(text) << "\n" << shown;
    }
    EXPECT_NE(show.find("********"), std::string::npos) << show;  // a multi-line note gives only the length
    EXPECT_NE(cli::SettingsToJson(doc, true).find("SECRET"), std::string::npos) << text::ToUtf8(text);
  }
}

// ---- hostile characters ----

Report ReportOf(const COVSettings& doc, std::u16string_view source) {
  return BuildReport(doc, mapping::MakePlan(doc), source);
}

// Each character reaches no output raw: the report's both forms show it as its picture or its code in
// every cell, block, listener row and heading, the notes too, and `show` writes it as a JSON escape.
TEST(HostileCharacters, AreShownInEveryOutput) {
  const struct {
    char16_t raw;
    std::string_view shown;
  } cases[] = {
      {u'\0', "\u2400"},        {u'\x07', "\u2407"},      {u'\x1B', "\u241B"},      {u'\x7F', "\u2421"},
      {u'\x85', "\uFFFD"},      {u'\x9B', "\uFFFD"},      {u'\u061C', "<U+061C>"},  {u'\u200B', "<U+200B>"},
      {u'\u200F', "<U+200F>"},  {u'\u202A', "<U+202A>"},  {u'\u202E', "<U+202E>"},  {u'\u2060', "<U+2060>"},
      {u'\u2064', "<U+2064>"},  {u'\u2066', "<U+2066>"},  {u'\u2069', "<U+2069>"},  {u'\uFEFF', "<U+FEFF>"},
      {u'\u2028', "<U+2028>"},  {u'\u2029', "<U+2029>"},
  };
  for (const auto& c : cases) {
    std::u16string text(1, u'a');
    text += c.raw;
    text += u'b';
    const std::string raw = text::ToUtf8(std::u16string_view(&c.raw, 1));
    std::string shown(1, 'a');
    shown += c.shown;
    shown += 'b';
    COVSettings doc;
    doc.Emailer.Username.SetValue(text);
    doc.Network.Ipv4BindAny.SetValue(false);
    doc.Network.Ipv4BindAddr.SetValue(text);
    doc.Grid.DetailsTemplate.SetValue(u"x\n" + text);
    doc.EmailAlerts.Alerts.Resize(1);
    doc.EmailAlerts.Alerts[0].Filter.Value().sources = {text};
    const Report report = ReportOf(doc, u"dir" + text + u".cfg");
    const std::span<const Report> one(&report, 1);
    const std::string markdown = ToMarkdown(one);
    const std::string html = ToHtml(one);
    EXPECT_EQ(markdown.find(raw), std::string::npos) << shown;
    EXPECT_EQ(html.find(raw), std::string::npos) << shown;
    EXPECT_EQ(Occurrences(markdown, shown), 6u) << shown << "\n" << markdown;  // title, listener, 4 values
    std::string escaped;
    for (const char ch : shown) escaped += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
    EXPECT_EQ(Occurrences(html, escaped), 7u) << shown;                        // and the page's title
    EXPECT_NE(markdown.find("| UDP      | IPv4           | `" + shown + "`"), std::string::npos) << shown;

    for (const convert::ConversionNote& note : convert::NotCarriedOver(doc)) {
      EXPECT_EQ(convert::FormatNote(note).find(raw), std::string::npos) << convert::FormatNote(note);
    }
    const std::string json = cli::SettingsToJson(doc, false);
    EXPECT_EQ(json.find(raw), std::string::npos) << shown;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.raw));
    EXPECT_NE(json.find("\"a" + std::string(escape) + "b\""), std::string::npos) << escape;
  }
  // A text a note can show whole shows the others as their code.
  COVSettings doc;
  doc.Emailer.Username.SetValue(u"admin\u202E\u2066gnp.exe\u2069\u202C");
  EXPECT_EQ(convert::FormatNote(convert::NotCarriedOver(doc).front()),
            "Emailer.Username: \"admin<U+202E><U+2066>gnp.exe<U+2069><U+202C>\" (default empty), not carried over");
  // A line feed in the bind address cannot split the listener's row.
  doc.Network.Ipv4BindAny.SetValue(false);
  doc.Network.Ipv4BindAddr.SetValue(u"10.0.0.1\n| x |");
  EXPECT_NE(Markdown(doc).find("| UDP      | IPv4           | `10.0.0.1\u240A\\| x \\|` |"), std::string::npos)
      << Markdown(doc);
}

// A block keeps the line feeds at its start and its end: the fence keeps the last one as an empty line,
// the page a line feed after <pre>, which a browser drops.
TEST(ReportText, BlocksKeepTheirFirstAndLastLineFeeds) {
  COVSettings doc;
  doc.Grid.DetailsTemplate.SetValue(u"\r\nfirst\r\nlast\r\n");
  EXPECT_NE(Markdown(doc).find("DetailsTemplate, Value:\n\n```\n\nfirst\nlast\n\n```\n"), std::string::npos)
      << Markdown(doc);
  EXPECT_NE(Html(doc).find("<pre>\n\nfirst\nlast\n</pre>"), std::string::npos);
  doc.Grid.DetailsTemplate.SetValue(u"first\nlast");
  EXPECT_NE(Markdown(doc).find("DetailsTemplate, Value:\n\n```\nfirst\nlast\n```\n"), std::string::npos);
}

// ---- filters and units in words ----

TEST(FilterWords, SeverityMasksNameTheirSeverities) {
  COVSettings doc;
  doc.EmailAlerts.Alerts.Resize(3);
  const std::int32_t masks[] = {7, 0, 255};
  for (std::uint32_t i = 0; i < 3; ++i) {
    doc.EmailAlerts.Alerts[i].Filter.Value().severityCheck = true;
    doc.EmailAlerts.Alerts[i].Filter.Value().severityMask = masks[i];
  }
  const std::string html = Html(doc);
  EXPECT_NE(html.find(".Filter</td><td>severity Emergency, Alert, Critical (mask 7)</td>"), std::string::npos);
  EXPECT_NE(html.find(".Filter</td><td>no severity (mask 0)</td>"), std::string::npos);
  EXPECT_NE(html.find(".Filter</td><td>all severities (mask 255)</td>"), std::string::npos);
}

TEST(FilterWords, EveryConditionWithHowItMatches) {
  xml::MessageFilter f;
  EXPECT_EQ(Plain(words::DescribeFilter(f)), "all messages");
  f.negation = true;
  EXPECT_EQ(Plain(words::DescribeFilter(f)), "not (all messages)");

  f = xml::MessageFilter();
  f.name = u"Auth";
  f.facilityCheck = true;
  f.facilityMask = (1 << 4) | (1 << 10) | (1 << 23);
  f.originCheck = true;
  f.origins = {u"host-a", u"host-b"};
  f.originMatch.matchCase = true;
  f.tagCheck = true;
  f.tagMatch.wildcards = true;
  f.negation = true;
  EXPECT_EQ(Plain(words::DescribeFilter(f)),
            "`Auth`: not (facility auth, authpriv, local7 (mask 8389648); origin `host-a` or `host-b` (match case yes, "
            "whole word no, wildcards no); tag none listed (match case no, whole word no, wildcards yes))");

  // Conditions switched off that still hold values are told, so nothing is lost.
  f = xml::MessageFilter();
  f.sources = {u"10.0.0.1"};
  f.severityMask = 1 | (1 << 9);
  f.messageCheck = true;
  f.content = u"fail";
  f.contentMatch.matchWhole = true;
  f.wildcardType = 2;
  EXPECT_EQ(Plain(words::DescribeFilter(f)),
            "message text `fail` (match case no, whole word yes, wildcards no; WildcardType 2); switched off: severity "
            "Emergency, and other bits (mask 513); source `10.0.0.1`");
  EXPECT_EQ(Plain(words::DescribeFilter([] {
              xml::MessageFilter all;
              all.facilityCheck = true;
              all.facilityMask = 0;
              return all;
            }())),
            "no facility (mask 0)");
}

TEST(ReportText, NumbersInTheUnitsTheTablesGive) {
  COVSettings doc;
  doc.Processing.DefSeverity.SetValue(9);
  doc.Processing.DefFacility.SetValue(4);
  doc.Processing.NonPrintCustomChar.SetValue(32);
  doc.ExportToText.ExporterToText.MaxFileSizeKB.SetValue(1);
  doc.Grid.Colors.Resize(1);
  doc.Grid.Colors[0].BackColor.SetValue(0x0080FF);  // red FF, green 80, blue 00
  doc.Grid.Colors[0].TextColor.SetValue(-1);
  doc.Backup.Schedule.DayMask.SetValue(62);
  doc.Storage.KeepPeriod.Resize(1);
  doc.Storage.KeepPeriod[0].SetValue(1);
  const std::string text = Markdown(doc);
  EXPECT_NE(text.find("- [ ] `Processing.DefSeverity`: 9 (no syslog severity) (default Debug (7))\n"), std::string::npos) << text;
  EXPECT_NE(text.find("- [ ] `Processing.DefFacility`: auth (4) (default local0 (16))\n"), std::string::npos);
  EXPECT_NE(text.find("- [ ] `Processing.NonPrintCustomChar`: 32 (space) (default 46 (`.`))\n"), std::string::npos);
  EXPECT_NE(text.find("`ExportToText.ExporterToText.MaxFileSizeKB`: 1 kilobytes (default"), std::string::npos);
  EXPECT_NE(text.find("| Grid.Colors[0].BackColor | #FF8000 (33023)"), std::string::npos);
  EXPECT_NE(text.find("| Grid.Colors[0].TextColor | -1 (not a 24-bit colour)"), std::string::npos);
  EXPECT_NE(text.find("- [ ] `Backup.Schedule.DayMask`: 62 (default 0)\n"), std::string::npos);  // no meaning given: the stored number
  EXPECT_NE(text.find("| Storage.KeepPeriod[0]               | 1 day "), std::string::npos);

  const std::string html = Html(doc);
  EXPECT_NE(html.find("<td><span class=\"swatch\" style=\"background:#FF8000\"></span>#FF8000 (33023)</td>"),
            std::string::npos);
}

TEST(ReportHtml, AnEmptyListReadsEmptyWithNoItems) {
  COVSettings doc;
  doc.SyslogForwarders.Enabled.SetValue(true);
  doc.SyslogForwarders.Forwarders.Resize(2);
  doc.SyslogForwarders.Forwarders.Resize(0);  // emptied again: the list is at its default
  const std::string html = Html(doc);
  EXPECT_NE(html.find("<tr><td>SyslogForwarders.Forwarders</td><td>empty</td><td>empty</td></tr>"), std::string::npos);
  EXPECT_EQ(html.find("Forwarders[0]"), std::string::npos);
  EXPECT_EQ(ReportOf(doc).summary.to_recreate, 1u);  // Enabled alone
}

TEST(ReportHtml, ListItemsFollowTheirGroupInFull) {
  COVSettings doc;
  doc.EmailAlerts.Alerts.Resize(2);
  doc.EmailAlerts.Alerts[1].To.SetValue(u"ops@example.com");
  const std::string html = Html(doc);
  const auto group = html.find("<h3 id=\"group-emailalerts\">EmailAlerts</h3>");
  const auto first = html.find("<h4>EmailAlerts.Alerts[0]</h4>");
  const auto second = html.find("<h4>EmailAlerts.Alerts[1]</h4>");
  ASSERT_NE(group, std::string::npos);
  EXPECT_LT(group, first);
  EXPECT_LT(first, second);
  EXPECT_NE(html.find("<td>EmailAlerts.Alerts[1].Subject</td><td><code>[%SEVERITY%] %SOURCE_IP%</code></td>", second), std::string::npos);
  EXPECT_NE(html.find("<td>EmailAlerts.Alerts[1].To</td><td><code>ops@example.com</code></td><td>empty</td>", second), std::string::npos);
  EXPECT_EQ(ReportOf(doc).summary.to_recreate, 1u);  // the list counts once
}

// ---- several sources, pieces ----

TEST(ReportText, SeveralSourcesBeginWithASummary) {
  const COVSettings doc;
  const Report reports[] = {ReportOf(doc), UnreadReport(u"gone.cfg", "no such file")};
  const std::string text = ToMarkdown(reports);
  EXPECT_EQ(text.rfind("# Migration summary\n\n| Source     | Converted        | Listeners | keep_days | To re-create | To check |\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("| `test.cfg` | yes              | 2         | 1         | 0            |"), std::string::npos);
  EXPECT_NE(text.find("| `gone.cfg` | no: no such file | -         | -         | -            |"), std::string::npos);
  EXPECT_NE(text.find("# Migration report: `gone.cfg`\n\nNot converted: no such file"), std::string::npos);
  EXPECT_NE(ToHtml(reports).find("<h1>Migration summary</h1>"), std::string::npos);
}

// A long value goes out in pieces of 64 KiB as it is made, the text the same as the whole; a refused
// piece is the last one offered.
TEST(ReportText, BothFormsAreWrittenInPiecesUntilTheSinkRefuses) {
  struct Pieces final : text::TextSink {
    bool Write(std::string_view bytes) override {
      sizes.push_back(bytes.size());
      text += bytes;
      return sizes.size() < refuse_at;
    }
    std::size_t refuse_at = ~std::size_t{0};
    std::vector<std::size_t> sizes;
    std::string text;
  };
  COVSettings doc;
  doc.Network.Ipv4BindAny.SetValue(false);
  doc.Network.Ipv4BindAddr.SetValue(std::u16string(100000, u'\x01') + u"|\r\n`");
  const Report report = ReportOf(doc);
  const std::span<const Report> one(&report, 1);
  for (const bool html : {false, true}) {
    Pieces sink;
    const auto pieces = html ? HtmlPieces(sink) : MarkdownPieces(sink);
    EXPECT_TRUE(pieces->Begin(one) && pieces->Next(report) && pieces->End());
    EXPECT_EQ(sink.text, html ? ToHtml(one) : ToMarkdown(one));
    ASSERT_GT(sink.sizes.size(), 3u);
    for (std::size_t i = 0; i + 1 < sink.sizes.size(); ++i) EXPECT_GE(sink.sizes[i], std::size_t{1} << 16);

    Pieces refusing;
    refusing.refuse_at = 2;
    const auto stopped = html ? HtmlPieces(refusing) : MarkdownPieces(refusing);
    EXPECT_FALSE(stopped->Begin(one) && stopped->Next(report) && stopped->End());
    EXPECT_EQ(refusing.sizes.size(), 2u);
  }
}

}  // namespace
}  // namespace recaster::report

// The JSON report: secrets and hidden characters in the document, and the exit codes of
// --detailed-exitcode. Its schema, its counts and its values are checked by check_report_json.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "convert/convert.h"
#include "report/report.h"
#include "report/text_out.h"
#include "settings/ov_settings.h"

namespace recaster::report {
namespace {

namespace fs = std::filesystem;

const std::string kSample = (fs::path(RECASTER_SOURCE_DIR) / "samples" / "ov_server_settings.cfg").string();
const std::string kCarriedOnly = (fs::path(RECASTER_TEST_DATA) / "carried_only.cfg").string();

TEST(JsonReport, NoSecretAndNoHiddenCharacterRaw) {
  convert::ConversionResult conversion;
  conversion.document = std::make_unique<settings::COVSettings>();
  settings::COVSettings& doc = *conversion.document;
  doc.Emailer.Password.SetValue(u"mail-pass");
  doc.ExportToDb.ExporterToDb.ConnString.SetValue(u"Server=db01;Password=Secr3t;Database=Syslog");
  doc.Emailer.Server.SetValue(u"https://user:url-pass@mail.example\u202Eexe\xDC80\xD800" u"x");
  convert::MapConversion(conversion);
  std::ostringstream out;
  JsonReportWriter writer(out, "0.0");
  writer.Source({u"a.cfg", u"/a.cfg", &conversion, {}, 0});
  writer.End({});
  const std::string json = out.str();
  for (const char* secret : {"mail-pass", "Secr3t", "url-pass", "\xE2\x80\xAE"}) {
    EXPECT_EQ(json.find(secret), std::string::npos) << secret;
  }
  for (const char* shown : {"\"value\": {\"set\": true}", "Server=db01;Password=********;Database=Syslog",
                            "https://user:********@mail.example\\u202eexe\xEF\xBF\xBD\xEF\xBF\xBDx"}) {
    EXPECT_NE(json.find(shown), std::string::npos) << shown;
  }
}

// A stream that keeps only the size of the longest piece it was given, and the whole length.
class PieceSizes final : public std::streambuf {
 public:
  std::size_t longest = 0;
  std::size_t total = 0;

 protected:
  int_type overflow(int_type c) override {
    Count(1);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    Count(static_cast<std::size_t>(n));
    return n;
  }

 private:
  void Count(std::size_t n) {
    longest = std::max(longest, n);
    total += n;
  }
};

TEST(JsonReport, ALongTextIsWrittenAsItIsEscapedNotHeldWhole) {
  convert::ConversionResult conversion;
  conversion.document = std::make_unique<settings::COVSettings>();
  conversion.document->Network.Ipv4BindAny.SetValue(false);
  conversion.document->Network.Ipv4BindAddr.SetValue(std::u16string(std::size_t{1} << 20, u'\x0001'));
  convert::MapConversion(conversion);
  PieceSizes sizes;
  std::ostream out(&sizes);
  JsonReportWriter writer(out, "0.0");
  writer.Source({u"a.cfg", u"/a.cfg", &conversion, {}, 0});
  writer.End({});
  EXPECT_GT(sizes.total, std::size_t{12} << 20);  // the address as escapes in the listener and the value
  EXPECT_LE(sizes.longest, 2 * kOutPiece);
}

TEST(DetailedExitCode, FiveWhenSettingsRemainOnlyWithTheFlag) {
  const std::string missing = "no such file.cfg";
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"convert", "--detailed-exitcode", kSample, "-"}, 5},
      {{"convert", kSample, "-"}, 0},
      {{"convert", "--detailed-exitcode", kCarriedOnly, "-"}, 0},
      {{"report", "--detailed-exitcode", kSample}, 5},
      {{"report", kSample}, 0},
      {{"report", "--detailed-exitcode", "--format", "json", kCarriedOnly, kSample}, 5},
      {{"report", "--detailed-exitcode", "--html", kCarriedOnly, kCarriedOnly}, 0},
      {{"report", "--detailed-exitcode", "--format", "json", kSample, missing}, 2},
      {{"report", "--html", "--format", "json", kSample}, 2},
  };
  for (const auto& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cli::Console console{in, out, err, false};
    EXPECT_EQ(cli::RunRecaster(c.args, console), c.code) << c.args[1] << " " << c.args[2] << "\n" << err.str();
  }
}

TEST(JsonReport, AnUnreadableSourceAloneStillGivesADocument) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  cli::Console console{in, out, err, false};
  EXPECT_EQ(cli::RunRecaster({"report", "--format", "json", "no such file.cfg"}, console), kExitUsage);
  EXPECT_NE(out.str().find("\"outcome\": \"refused\",\n      \"reason\": "), std::string::npos) << out.str();
}

}  // namespace
}  // namespace recaster::report

// The words on their own: the one rule for secrets, inside nested values too, and what every output
// takes from it.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"
#include "words/words.h"

namespace recaster::words {
namespace {

using settings::Secrecy;

TEST(MaskConnectionString, HidesEverySecretAndKeepsTheRest) {
  const struct {
    std::u16string_view in;
    std::u16string_view out;
  } cases[] = {
      // a quoted or braced value is a connection string of its own, its first field included
      {u"Provider=P;Extended Properties=\"PWD=SEK92\"", u"Provider=P;Extended Properties=\"PWD=********\""},
      {u"Extended Properties={PWD=x}", u"Extended Properties={PWD=********}"},
      {u"Extended Properties=\"Password=x\";Provider=y", u"Extended Properties=\"Password=********\";Provider=y"},
      {u"Extended Properties=\"PWD=y;DSN=x\"", u"Extended Properties=\"PWD=********;DSN=x\""},
      {u"A='B={C=\"Pwd=s\"}';D=1", u"A='B={C=\"Pwd=********\"}';D=1"},
      {u"X=\"Pwd=\"\"a;b\"\"\";Y=1", u"X=\"Pwd=********\";Y=1"},           // doubled quotes inside
      {u"X=\"Pwd='a;b\";Y=1", u"X=\"Pwd=********\";Y=1"},                    // unbalanced inside
      {u"Data Source=https://u:p@h/db", u"Data Source=https://u:********@h/db"},
      {u"pAsSwOrD=a;PwD=b", u"pAsSwOrD=********;PwD=********"},
      {u"Pass\u200Bword=a;Db=b", u"Pass\u200Bword=********;Db=b"},           // a hidden character in the key
      {u"Password=\"a;b\";Db=c", u"Password=********;Db=c"},
      {u"Pwd={a;b}};c};Db=x", u"Pwd=********;Db=x"},
      {u"Pwd=\"a;Db=x", u"Pwd=********"},
      {u"Data Source=c:\\a.xlsx;Extended Properties=\"Excel 12.0 Xml;HDR=YES\";Mode={Read}",
       u"Data Source=c:\\a.xlsx;Extended Properties=\"Excel 12.0 Xml;HDR=YES\";Mode={Read}"},
      // every way a reader may take a password
      {u"Server=x;Password=secret;", u"Server=x;Password=********;"},
      {u"PWD=secret", u"PWD=********"},
      {u" pwd = secret ;Server=x", u" pwd = ********;Server=x"},
      {u"Password=\"x;y\";Server=z", u"Password=********;Server=z"},
      {u"Password='it''s;secret';Db=q", u"Password=********;Db=q"},
      {u"Pwd={a;b}};c};Server=x", u"Pwd=********;Server=x"},
      {u"Password=\"unterminated;Server=x", u"Password=********"},
      {u"Pwd=abc;def;Server=x", u"Pwd=********;********;Server=x"},  // a piece without a key may be the rest
      {u"Server=\"a;Pwd=x\";Db=y", u"Server=\"a;Pwd=********;Db=y"},   // a reader without quotes sees Pwd
      {u"Jet OLEDB:Database Password=abc;Data Source=f.mdb", u"Jet OLEDB:Database Password=********;Data Source=f.mdb"},
      {u"Password=;Server=x", u"Password=;Server=x"},
      {u"Server=db5\nPWD=s\r\nUID=sa", u"Server=db5\nPWD=********\r\nUID=sa"},  // line breaks split fields
      {u"Passwd=a;AccountKey=b;Shared Access Key=c;Client_Secret=d;token=e",
       u"Passwd=********;AccountKey=********;Shared Access Key=********;Client_Secret=********;token=********"},
      {u"Pwd={a\nb};Db=x", u"Pwd=********;Db=x"},  // a break inside braces is part of the value
      {u"postgresql://user:s@host/db", u"postgresql://user:********@host/db"},
      {u"Url=https://h/x?user=a&password=s&b=1", u"Url=https://h/x?user=a&password=********&b=1"},
      {u"a://h?x=1://g?To%6Ben=s#f", u"a://h?x=1://g?To%6Ben=********#f"},  // the second URL's query
      {u"Server=\"db;Uid=sa;s", u"Server=********"},  // an unbalanced quote: the rest is doubtful
      {u"Server={db;Uid=sa;s", u"Server=********"},
      {u"Server=db;Trusted_Connection=yes;", u"Server=db;Trusted_Connection=yes;"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskConnectionString(c.in), c.out) << text::ToUtf8(c.in);
  }
}

TEST(MaskConnectionString, ASecretNestedAtAnyDepthIsHidden) {
  std::u16string text = u"Pwd=SEK92";
  for (int depth = 1; depth <= 12; ++depth) {
    std::u16string nested = u"K=\"";
    for (const char16_t c : text) nested.append(c == u'"' ? 2 : 1, c);
    text = nested + u"\";Z=1";
    const std::u16string masked = MaskConnectionString(text);
    EXPECT_EQ(masked.find(u"SEK92"), std::u16string::npos) << depth << ": " << text::ToUtf8(masked);
    EXPECT_TRUE(masked.ends_with(u"\";Z=1")) << depth << ": " << text::ToUtf8(masked);
  }
}

TEST(MaskSecrets, EachKindOfTextIsHiddenByItsOwnRule) {
  const struct {
    std::u16string_view in;
    Secrecy secrecy;
    std::u16string_view out;
  } cases[] = {
      {u"hunter2", Secrecy::kSecret, u"********"},
      {u"", Secrecy::kSecret, u""},
      {u"A=\"Pwd=s\"", Secrecy::kConnectionString, u"A=\"Pwd=********\""},
      {u"Password=shown", Secrecy::kShown, u"Password=shown"},  // a server name or a filter text is no connection string
      {u"smtp://me:s@mail", Secrecy::kShown, u"smtp://me:********@mail"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskSecrets(c.in, c.secrecy), c.out) << text::ToUtf8(c.in);
  }
}


}  // namespace
}  // namespace recaster::words

// The words on their own: the one rule for secrets, inside nested values too, and what every output
// takes from it.
#include <gtest/gtest.h>

#include <string>

#include "tree/config_tree.h"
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskConnectionString(c.in), c.out) << tree::ToUtf8(c.in);
  }
}

TEST(MaskConnectionString, ASecretNestedAtAnyDepthIsHidden) {
  std::u16string text = u"Pwd=SEK92";
  for (int depth = 1; depth <= 12; ++depth) {
    std::u16string nested = u"K=\"";
    for (const char16_t c : text) nested.append(c == u'"' ? 2 : 1, c);
    text = nested + u"\";Z=1";
    const std::u16string masked = MaskConnectionString(text);
    EXPECT_EQ(masked.find(u"SEK92"), std::u16string::npos) << depth << ": " << tree::ToUtf8(masked);
    EXPECT_TRUE(masked.ends_with(u"\";Z=1")) << depth << ": " << tree::ToUtf8(masked);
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
    EXPECT_EQ(MaskSecrets(c.in, c.secrecy), c.out) << tree::ToUtf8(c.in);
  }
}

}  // namespace
}  // namespace recaster::words

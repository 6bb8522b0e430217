/*
 * Checks the text and JSON usage listings by comparing whole outputs character by character, so
 * spacing, key order and the final newline are all fixed here. Each test fills a Config, runs
 * Init, may add, hide or mark options, and then asks for a listing. Output written through the
 * host lands in a Captured buffer, which grows with every write, while marshal hands its text back
 * directly. A changed built-in option or description therefore needs matching edits in several
 * expected texts.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/test_host.h"

namespace ov::config {
namespace {

// The built-in options only, with the tool's identity.
struct Builtins {
  // Shared with the host callbacks, which hold their own reference to it, so a test can read what
  // was written after the call returns.
  std::shared_ptr<testing::Captured> cap = std::make_shared<testing::Captured>();
  Config cfg;
  Builtins() {
    cfg.Name = "ov-query-id";
    cfg.Version = "1.9.124";
    // Set before Init because the path is expected as the default of config-file; a test that
    // leaves it unset expects an empty default instead.
    cfg.ConfigFile = "/etc/orvanta/ov-query-id.conf";
    cfg.EnvPrefix = "OV";
    cfg.BuildVersion = "# Built x";
    cfg.Init();
    // Replaces the host's output callbacks before a test asks for a listing, so the text goes to
    // the buffer.
    testing::attach(cfg, cap);
  }
};

TEST(Usage, BuiltinsText) {
  Builtins b;
  // With hidden options off, build-version and h must be missing from both tables.
  b.cfg.Usage(false);
  // The unset synopsis leaves a trailing blank after "is". The config-file head is longer than 30
  // characters, so its description moves to the next line behind 31 blanks, while the 28
  // characters of the parameter-store-prefix head are padded with two blanks plus the separator.
  EXPECT_EQ(b.cap->out,
            "ov-query-id is \n"
            "\n"
            "  -config-file=\"/etc/orvanta/ov-query-id.conf\"\n"
            "                               Read configuration from this array of files\n"
            "  -config-file-strict=\"true\"   Return an error if any of config-file files don't exist or "
            "can't be read from\n"
            "  -help=\"false\"                Show this usage message\n"
            "  -help-json=\"false\"           Show this usage message as JSON\n"
            "  -parameter-store-prefix=\"\"   Parameter store prefixes comma separated\n"
            "  -version=\"false\"             Show version and exit\n"
            "\n"
            "  Flag                         Current value\n"
            "--------------------------------------------\n"
            "  -config-file                 \"/etc/orvanta/ov-query-id.conf\"\n"
            "  -config-file-strict          \"true\"\n"
            "  -help                        \"false\"\n"
            "  -help-json                   \"false\"\n"
            "  -parameter-store-prefix      \"\"\n"
            "  -version                     \"false\"\n");
}

TEST(Usage, HiddenShownAndValueForms) {
  Builtins b;
  // Set after the fixture has already run Init, which works because the listing reads the synopsis
  // when it is built.
  b.cfg.Synopsis = "a test program";
  // The value objects reach these locals through pointers, so the variables must stay alive until
  // the listing is done.
  Byte sep(0);
  std::string secret = "s3cret";
  // The name registered for this variable has 30 characters, too long for either table's name
  // column.
  std::string longName = "v";
  // The section sign, one rune in two bytes, shows whether padding counts runes or bytes.
  std::string uni = "\xC2\xA7";
  b.cfg.Add(&sep, "sep", "Separator");
  b.cfg.Add(&secret, "token", "Token");
  b.cfg.Add(&longName, "a-very-long-option-name-here-x", "Long");
  b.cfg.Add(&uni, "u", "Unicode");
  b.cfg.Sensitive({"token"});
  b.cfg.Hide({"sep"});
  // Changed after registration: the first table must still show the default taken by Add, and the
  // second must show the mask, not the new text.
  secret = "changed";
  // Hidden options are listed this time, so sep, build-version and h all appear.
  b.cfg.Usage(true);
  // Options come out in name order, not in the order they were added. The long name overruns the
  // 27-character column in the second table and is followed by just one blank. The head of option
  // u is 8 runes in 9 bytes; padding by runes adds 22 blanks, and the separator makes the 23
  // expected here. The zero byte must appear escaped in both tables.
  EXPECT_EQ(b.cap->out,
            "ov-query-id is a test program\n"
            "\n"
            "  -a-very-long-option-name-here-x=\"v\"\n"
            "                               Long\n"
            "  -build-version=\"false\"       Show build version and exit\n"
            "  -config-file=\"/etc/orvanta/ov-query-id.conf\"\n"
            "                               Read configuration from this array of files\n"
            "  -config-file-strict=\"true\"   Return an error if any of config-file files don't exist or "
            "can't be read from\n"
            "  -h=\"false\"                   Show this usage message\n"
            "  -help=\"false\"                Show this usage message\n"
            "  -help-json=\"false\"           Show this usage message as JSON\n"
            "  -parameter-store-prefix=\"\"   Parameter store prefixes comma separated\n"
            "  -sep=\"\\x00\"                  Separator\n"
            "  -token=\"s3cret\"              Token\n"
            "  -u=\"\xC2\xA7\"" + std::string(23, ' ') + "Unicode\n"
            "  -version=\"false\"             Show version and exit\n"
            "\n"
            "  Flag                         Current value\n"
            "--------------------------------------------\n"
            "  -a-very-long-option-name-here-x \"v\"\n"
            "  -build-version               \"false\"\n"
            "  -config-file                 \"/etc/orvanta/ov-query-id.conf\"\n"
            "  -config-file-strict          \"true\"\n"
            "  -h                           \"false\"\n"
            "  -help                        \"false\"\n"
            "  -help-json                   \"false\"\n"
            "  -parameter-store-prefix      \"\"\n"
            "  -sep                         \"\\x00\"\n"
            "  -token                       \"<sensitive>\"\n"
            "  -u                           \"\xC2\xA7\"\n"
            "  -version                     \"false\"\n");
}

TEST(UsageJSON, BuiltinsCompact) {
  Builtins b;
  // The compact form is one line closed by a newline. No synopsis key appears because the fixture
  // sets none, and no scope key because hidden options are off.
  b.cfg.UsageJSON(false, false);
  EXPECT_EQ(b.cap->out,
            R"({"name":"ov-query-id","version":"1.9.124","buildVersion":"# Built x","options":[)"
            R"({"name":"config-file","description":"Read configuration from this array of files","default":"/etc/orvanta/ov-query-id.conf"},)"
            R"({"name":"config-file-strict","description":"Return an error if any of config-file files don't exist or can't be read from","default":"true"},)"
            R"({"name":"help","description":"Show this usage message","default":"false"},)"
            R"({"name":"help-json","description":"Show this usage message as JSON","default":"false"},)"
            R"({"name":"parameter-store-prefix","description":"Parameter store prefixes comma separated","default":""},)"
            R"({"name":"version","description":"Show version and exit","default":"false"}]})"
            "\n");
}

TEST(UsageJSON, ScopeSynopsisEscapesAndIndent) {
  Config cfg;
  auto cap = std::make_shared<testing::Captured>();
  cfg.Name = "p";
  // Holds angle brackets, an ampersand and quotes: only the quotes may come out escaped.
  cfg.Synopsis = "does <things> & \"more\"";
  cfg.Init();
  testing::attach(cfg, cap);
  std::string token = "sec";
  // The newline in the description must become a two-character escape in the JSON.
  cfg.Add(&token, "token", "A <b> & c\n");
  cfg.Sensitive({"token"});
  // Names the built-in options that are visible by default. Since build-version and h are absent
  // here yet expected as hidden, the call has to add to the hidden set, not replace it. Only token
  // stays public.
  cfg.Hide({"config-file", "config-file-strict", "help", "help-json", "parameter-store-prefix", "version"});
  cfg.UsageJSON(true, true);
  // The scope key stands last in each option and tells token apart from the rest. The version keys
  // remain although both texts are empty.
  EXPECT_EQ(cap->out,
            "{\n"
            "  \"name\": \"p\",\n"
            "  \"version\": \"\",\n"
            "  \"synopsis\": \"does <things> & \\\"more\\\"\",\n"
            "  \"buildVersion\": \"\",\n"
            "  \"options\": [\n"
            "    {\n"
            "      \"name\": \"build-version\",\n"
            "      \"description\": \"Show build version and exit\",\n"
            "      \"default\": \"false\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"config-file\",\n"
            "      \"description\": \"Read configuration from this array of files\",\n"
            "      \"default\": \"\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"config-file-strict\",\n"
            "      \"description\": \"Return an error if any of config-file files don't exist or can't be "
            "read from\",\n"
            "      \"default\": \"true\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"h\",\n"
            "      \"description\": \"Show this usage message\",\n"
            "      \"default\": \"false\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"help\",\n"
            "      \"description\": \"Show this usage message\",\n"
            "      \"default\": \"false\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"help-json\",\n"
            "      \"description\": \"Show this usage message as JSON\",\n"
            "      \"default\": \"false\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"parameter-store-prefix\",\n"
            "      \"description\": \"Parameter store prefixes comma separated\",\n"
            "      \"default\": \"\",\n"
            "      \"scope\": \"hidden\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"token\",\n"
            "      \"description\": \"A <b> & c\\n\",\n"
            "      \"default\": \"sec\",\n"
            "      \"scope\": \"public\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"version\",\n"
            "      \"description\": \"Show version and exit\",\n"
            "      \"default\": \"false\",\n"
            "      \"scope\": \"hidden\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // The write callback appends, so without this the second comparison would also see the first
  // document.
  cap->out.clear();
  // The same configuration without hidden options: token alone remains, and its scope key is gone.
  cfg.UsageJSON(false, true);
  EXPECT_EQ(cap->out,
            "{\n  \"name\": \"p\",\n  \"version\": \"\",\n  \"synopsis\": \"does <things> & \\\"more\\\"\",\n"
            "  \"buildVersion\": \"\",\n  \"options\": [\n    {\n      \"name\": \"token\",\n"
            "      \"description\": \"A <b> & c\\n\",\n      \"default\": \"sec\"\n    }\n  ]\n}\n");
}

TEST(UsageJSON, NoOptionsListedGivesEmptyArray) {
  Config cfg;
  cfg.Name = "p";
  cfg.Init();
  // Together with the options hidden from the start, this leaves nothing to list.
  cfg.Hide({"config-file", "config-file-strict", "help", "help-json", "parameter-store-prefix", "version"});
  // The options key must stay, with an empty array. No host is attached, since marshal returns the
  // text instead of writing it.
  EXPECT_EQ(cfg.marshal(false), R"({"name":"p","version":"","buildVersion":"","options":[]})" "\n");
}

}  // namespace
}  // namespace ov::config

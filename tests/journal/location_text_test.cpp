// Where the register is, as TARVIK_JOURNAL says it, and the register as CSV and JSON.
#include <QDir>

#include "JournalFixture.h"
#include "journal/RegisterText.h"

namespace tarvik::test {
namespace {

using journal::Location;

// Each URI goes through ParseLocation and every field it fills is compared. A port of 0 or an
// empty text stands for a part the URI leaves out. In the last row the password comes twice: "q"
// from the query wins over "p" before the '@', and both are cut from the shown text, which keeps
// "u@h?dbname=d".
TEST(JournalLocation, PostgresUrisInLibpqForms) {
  struct Case {
    const char* Text;
    const char* Host;
    int Port;
    const char* Database;
    const char* User;
    // Decoded, so "s%40cret" in the URI is "s@cret" here.
    const char* Password;
    // The URI as typed less its password: escapes such as "%2Fvar" stay encoded although Host
    // holds the decoded "/var/run/pg".
    const char* Shown;
  };
  const Case cases[] = {
      {"postgresql://", "", 0, "", "", "", "postgresql://"},
      {"postgresql://db.example:5433/cards", "db.example", 5433, "cards", "", "",
       "postgresql://db.example:5433/cards"},
      {"postgres://anna@db/cards", "db", 0, "cards", "anna", "", "postgres://anna@db/cards"},
      {"postgresql://anna:s%40cret@db/cards", "db", 0, "cards", "anna", "s@cret",
       "postgresql://anna@db/cards"},
      {"postgresql://[::1]:6000/x", "::1", 6000, "x", "", "", "postgresql://[::1]:6000/x"},
      {"postgresql:///cards?host=/run/postgresql", "/run/postgresql", 0, "cards", "", "",
       "postgresql:///cards?host=/run/postgresql"},
      {"postgresql://%2Fvar%2Frun%2Fpg/cards", "/var/run/pg", 0, "cards", "", "",
       "postgresql://%2Fvar%2Frun%2Fpg/cards"},
      {"postgresql://h/d?user=bob&password=hush&port=7000&sslmode=require", "h", 7000, "d", "bob",
       "hush", "postgresql://h/d?user=bob&port=7000&sslmode=require"},
      {"postgresql://u:p@h?password=q&dbname=d", "h", 0, "d", "u", "q",
       "postgresql://u@h?dbname=d"},
  };
  // A fresh Location per row, so a field the parser leaves alone cannot pass on a value from the
  // row before.
  for (const Case& c : cases) {
    Location loc;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(c.Text, loc, error)) << c.Text << ": " << error;
    EXPECT_EQ(loc.Type, Location::Kind::Postgres) << c.Text;
    EXPECT_EQ(loc.Host, c.Host) << c.Text;
    EXPECT_EQ(loc.Port, c.Port) << c.Text;
    EXPECT_EQ(loc.Database, c.Database) << c.Text;
    EXPECT_EQ(loc.User, c.User) << c.Text;
    EXPECT_EQ(loc.Password, c.Password) << c.Text;
    EXPECT_EQ(loc.Shown, c.Shown) << c.Text;
  }
  Location loc;
  std::string error;
  ASSERT_TRUE(
      journal::ParseLocation("postgresql://h/d?sslmode=require&connect_timeout=3", loc, error));
  // Parameters without a field of their own are kept for the driver as name and value pairs. The
  // vectors are compared in order, so the order in the URI counts too.
  EXPECT_EQ(loc.Options, (std::vector<std::pair<std::string, std::string>>{
                             {"sslmode", "require"}, {"connect_timeout", "3"}}));
}

// WithoutSecrets hides in two ways: the location's own secrets wherever they stand as whole words,
// and whatever follows a password key, even a value the location does not know. The one-letter
// password "S" shows why whole words matter: a plain replacement would turn "PGSQL" into
// "PG***QL".
TEST(JournalLocation, SecretsAreMaskedByWhatTheyAreNotWhereTheyHappenToMatch) {
  Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(
      "postgresql://u:S@h/d?sslmode=verify-full&sslpassword=k3y-pass&connect_timeout=3", where,
      error))
      << error;
  EXPECT_EQ(where.Shown, "postgresql://u@h/d?sslmode=verify-full&connect_timeout=3");
  // ParseLocation takes sslpassword, as above, but LocationRefusal answers the same parameter with
  // a text. The two are separate checks, and a caller that wants the refusal has to ask for it.
  EXPECT_FALSE(journal::LocationRefusal("postgresql://h/d?sslpassword=x").empty());
  // The values "other" and "'a b'" are in no field of the location and are found by their keys. A
  // quoted value goes with its quotes and the space inside, and a value in a URI ends at '&', so
  // "&x=1" survives.
  const struct {
    const char* Message;
    const char* Shown;
  } cases[] = {
      {"could not connect to the PGSQL server", "could not connect to the PGSQL server"},
      {"user \"u\" with password S failed", "user \"u\" with password *** failed"},
      {"bad passphrase k3y-pass for the key", "bad passphrase *** for the key"},
      {"conninfo: host=h password=other sslpassword='a b' user=u",
       "conninfo: host=h password=*** sslpassword=*** user=u"},
      {"postgresql://u@h/d?password=z&x=1", "postgresql://u@h/d?password=***&x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(journal::WithoutSecrets(c.Message, where), c.Shown);
}

// One kind of mistake per text: a port above 65535, one that is no number, a parameter without a
// value, a broken percent escape, two hosts, an unclosed bracket, server options, and a foreign
// scheme. The URIs carry the password "secret", so an error that quoted its input whole would be
// caught.
TEST(JournalLocation, BadValuesAreRefusedWithoutThePassword) {
  for (const char* text :
       {"postgresql://u:secret@h:99999/d", "postgresql://u:secret@h:x/d",
        "postgresql://u:secret@h/d?port", "postgresql://u:secret@h/%zz",
        "postgresql://u:secret@a,b/d", "postgresql://u:secret@[::1/d",
        "postgresql://u:secret@h/d?options=-c%20x%3Dy", "mysql://u:secret@h/d", ""}) {
    Location loc;
    std::string error;
    EXPECT_FALSE(journal::ParseLocation(text, loc, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

// The tail of this test depends on its order: the default can be seen only while TARVIK_JOURNAL is
// unset, and the values set after it replace one another. One Location serves all the parses, so
// each has to overwrite what the last one left, as the change from None to Sqlite shows.
TEST(JournalLocation, FilesNoneAndTheDefault) {
  Location loc;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation("none", loc, error));
  EXPECT_EQ(loc.Type, Location::Kind::None);
  // Files are absolute and clean, with the system's separators, as the operator sees them.
#ifdef _WIN32
  const std::pair<const char*, const char*> files[] = {
      {"C:/srv/cards/../reg.sqlite3", "C:\\srv\\reg.sqlite3"},
      {"D:\\Журнал\\.\\reg.sqlite3", "D:\\Журнал\\reg.sqlite3"},
      {"\\\\server\\share\\reg.sqlite3", "\\\\server\\share\\reg.sqlite3"},
  };
#else
  // "cards/.." folds away to leave "/srv/reg.sqlite3", and letters outside ASCII pass through
  // unchanged.
  const std::pair<const char*, const char*> files[] = {
      {"/srv/cards/../reg.sqlite3", "/srv/reg.sqlite3"},
      {"/srv/Журнал/./reg.sqlite3", "/srv/Журнал/reg.sqlite3"},
  };
#endif
  for (const auto& [text, path] : files) {
    ASSERT_TRUE(journal::ParseLocation(text, loc, error)) << text << ": " << error;
    EXPECT_EQ(loc.Type, Location::Kind::Sqlite);
    EXPECT_EQ(loc.Path, path);
    // A file path has no password to hide, so it is shown as it is stored.
    EXPECT_EQ(loc.Shown, path);
  }
  // "~" is the home folder; a path relative to wherever the program started is refused.
  ASSERT_TRUE(journal::ParseLocation("~/cards/reg.sqlite3", loc, error)) << error;
  EXPECT_EQ(loc.Path,
            QDir::toNativeSeparators(QDir::homePath() + "/cards/reg.sqlite3").toStdString());
  // Only "~/" stands for the home folder; "~user/r" is not looked up and counts as relative.
  for (const char* relative : {"rel.sqlite3", "./cards/reg.sqlite3", "../reg.sqlite3", "~user/r"}) {
    EXPECT_FALSE(journal::ParseLocation(relative, loc, error)) << relative;
    EXPECT_NE(error.find("full path"), std::string::npos) << error;
  }

  // A value inherited from the shell that runs the tests would take the place of the default.
  UnsetEnv("TARVIK_JOURNAL");
  // A machine without the shared register's folder (shared_register_test.cpp has it).
  TempDir noShared;
  // "missing" is never created inside the temporary folder, so the shared register's folder is
  // certain to be absent.
  SetEnv("TARVIK_TEST_REGISTER_DIR", noShared / "missing");
#ifdef _WIN32
  // Beside the program's other data of the user's, on this machine only.
  const std::string defaultPath = GetEnv("LOCALAPPDATA") + "\\tarvik\\journal.sqlite3";
#else
  TempDir dir;
  // Pins the default to a temporary folder, so the expected path does not depend on the home of
  // whoever runs the tests.
  SetEnv("XDG_DATA_HOME", dir.Path());
  const std::string defaultPath = dir / "tarvik/journal.sqlite3";
#endif
  EXPECT_EQ(journal::DefaultJournalPath(), defaultPath);
  ASSERT_TRUE(journal::LocationFromEnvironment(loc, error));
  EXPECT_EQ(loc.Path, defaultPath);
  SetEnv("TARVIK_JOURNAL", "postgresql://x@h/d");
  ASSERT_TRUE(journal::LocationFromEnvironment(loc, error));
  EXPECT_EQ(loc.Type, Location::Kind::Postgres);
  SetEnv("TARVIK_JOURNAL", "none");
  std::unique_ptr<CardRegister> none = journal::OpenRegisterFromEnvironment(error);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Keeps());
  SetEnv("TARVIK_JOURNAL", "ftp://x");
  EXPECT_FALSE(journal::OpenRegisterFromEnvironment(error));
  EXPECT_NE(error.find("Журнал карт"), std::string::npos) << error;
  // The environment belongs to the whole process, and tests that run later would otherwise inherit
  // these values.
  UnsetEnv("TARVIK_JOURNAL");
  UnsetEnv("XDG_DATA_HOME");
  UnsetEnv("TARVIK_TEST_REGISTER_DIR");
}

// A record with every kind of field the writers treat differently: an outcome with ';', ',',
// quotes and a line break, a card before the job with a kind but no number, and a card after it
// with everything filled in.
RegisterRecord Sample() {
  RegisterRecord r;
  r.Id = 7;
  r.TimeUtc = "2026-12-15T10:22:05.123Z";
  r.Station = "desk-2";
  r.User = "anna";
  r.Job = "create";
  r.Uid = "1A2B3C4D";
  r.Number = RegisterNumber{12, 345, "00.00", "012/00345", "0C"};
  r.Before = CardOfKind("Чистая карта");
  r.After = {"Рабочая карта", true, 12, 345, "00.00", "012/00345", 3};
  r.Completed = true;
  r.Outcome = "Ошибка; \"записи\",\nснова";
  r.Version = "0.1.0";
  return r;
}

// Only the start of the header is compared, so columns may be added behind these ten but not among
// them. Fields without a value stay as empty places between commas, which keeps later values under
// their headings.
TEST(JournalText, CsvIsRfc4180WithTheAgreedFirstColumns) {
  const std::string csv = journal::RecordsCsv({Sample()});
  const std::string header = "time,station,user,job,uid,facility,code,mask,number,result,";
  ASSERT_EQ(csv.substr(0, header.size()), header);
  // Records end in CR LF while the break inside the outcome is a bare LF, so the first CR LF is
  // the end of the header.
  const size_t eol = csv.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(csv.substr(eol + 2),
            "2026-12-15T10:22:05.123Z,desk-2,anna,create,1A2B3C4D,12,345,00.00,012/00345,"
            "\"Ошибка; \"\"записи\"\",\nснова\",0C,Чистая карта,,,,,,Рабочая карта,12,345,00.00,"
            "012/00345,3,0.1.0,7,,,,,,\r\n");
  // Every line has as many fields as the header.
  EXPECT_EQ(journal::CsvHeader().size(), journal::RecordFields(Sample()).size());
}

TEST(JournalText, ExcelGetsSemicolonsAndAByteOrderMark) {
  const std::string csv = journal::RecordsCsvForExcel({Sample()});
  // The three bytes are the UTF-8 byte order mark, by which Excel recognises the encoding; without
  // it Cyrillic text may be read in the local code page.
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(csv.substr(3, 18), "time;station;user;");
  // The outcome holds ';' so it is quoted; ',' no longer needs to be.
  EXPECT_NE(csv.find(";\"Ошибка; \"\"записи\"\",\nснова\";"), std::string::npos) << csv;
  EXPECT_NE(csv.find(";00.00;012/00345;"), std::string::npos);
}

TEST(JournalText, JsonEscapesAndOmitsWhatIsAbsent) {
  RegisterRecord r = Sample();
  r.Outcome = "a\"b\\c\n\x01";
  RegisterRecord bare;
  bare.Id = 1;
  bare.Outcome = "не завершено";
  const std::string json = journal::RecordsJson({r, bare});
  EXPECT_NE(json.find("\"result\":\"a\\\"b\\\\c\\n\\u0001\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"after\":{\"kind\":\"Рабочая карта\",\"facility\":12,\"code\":345,"
                      "\"mask\":\"00.00\",\"number\":\"012/00345\",\"work_sector\":3}"),
            std::string::npos)
      << json;
  // What is absent is treated in two ways: plain texts stay as empty strings, while the number,
  // mask and work sector of a card are left out altogether, so a reader cannot mistake them for
  // zero.
  EXPECT_NE(json.find("{\"id\":1,\"time\":\"\",\"station\":\"\",\"user\":\"\",\"job\":\"\","
                      "\"uid\":\"\",\"before\":{\"kind\":\"\"},\"after\":{\"kind\":\"\"},"
                      "\"complete\":false,\"result\":\"не завершено\""),
            std::string::npos)
      << json;
  // No records still make a valid document, an empty array.
  EXPECT_EQ(journal::RecordsJson({}), "[]\n");
}

}  // namespace
}  // namespace tarvik::test

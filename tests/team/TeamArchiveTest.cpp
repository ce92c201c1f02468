// The team archive against a real PostgreSQL 15 (with PostGIS and TLS) started for this binary:
// server set-up, uploads from several laptops, kills of the client and the server around the
// commit, refused logins, certificates and schemas, and the programs' own lines.
#include "archive/ArchiveSchema.h"
#include "archive/ArchivedSurvey.h"
#include "archive/SurveyArchive.h"
#include "core/Settings.h"
#include "peers/PostgresServer.h"
#include "peers/UnitSimulator.h"
#include "platform/postgres/PgBinary.h"
#include "platform/postgres/PgConnection.h"
#include "platform/postgres/PgCopyBinary.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "team/TeamConnection.h"
#include "team/TeamSchema.h"
#include "team/TeamSurveys.h"
#include "team/TeamUpload.h"
#include "ui/FailureColours.h"
#include "ui/SurveyTableModel.h"
#include "ui/SurveysWindow.h"
#include "ui/TeamUploadRunner.h"
#include "ui/WindowState.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ds::test::readFile;

// The built programs themselves are run as child processes, so that their exit codes and the exact
// lines they print are under test, not only the library behind them.
const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const QString kArchive = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive");

// The logins every test database shares (roles belong to the cluster).
struct Login {
    const char* user;
    const char* password;
};
// ClusterEnvironment gives ann and ben the surveyor role and office the administrator role. Since
// roles belong to the cluster, the same three logins work in each database a test creates.
constexpr Login kAnn{"ann", "ann-Pa55-word"};
constexpr Login kBen{"ben", "ben-Pa55-word"};
constexpr Login kOffice{"office", "office-Pa55-word"};

// One cluster for the whole binary: starting one costs far more than any test here.
ds::test::PostgresServer* cluster = nullptr;

// GoogleTest calls SetUp before the first test and TearDown after the last one, so `cluster` is
// valid inside tests and fixtures but still null while static objects are initialised.
class ClusterEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        cluster = new ds::test::PostgresServer();
        // The two roles exist once any database was set up; the logins join them.
        cluster->createDatabase("setup");
        ds::pg::Connection setup({cluster->superuserConnection("setup"), {}, 10});
        ds::initTeamServer(setup);
        cluster->createLogin(kAnn.user, kAnn.password, "depthsurvey_surveyor");
        cluster->createLogin(kBen.user, kBen.password, "depthsurvey_surveyor");
        cluster->createLogin(kOffice.user, kOffice.password, "depthsurvey_administrator");
        // A login without superuser rights and outside the two program roles. The server-init test
        // gives it a database of its own to see what set-up does when PostGIS cannot be created.
        cluster->sql("CREATE ROLE owner LOGIN PASSWORD 'owner-Pa55' CREATEROLE");
    }
    void TearDown() override {
        delete cluster;
        cluster = nullptr;
    }
};
// The initialiser does the work: it registers the environment before main runs, so RUN_ALL_TESTS
// finds it. GoogleTest takes ownership and deletes the object itself; deleting it here as well
// would free it twice.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Lower-case hex. Comparing digests instead of the files keeps a failed expectation to two short
// strings where the bytes would fill the log.
std::string sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A laptop: its own archive folder and a folder its "scans" write their files into.
struct Laptop {
    fs::path archiveDir;
    fs::path work;
};

// Each test gets a database of its own on the shared cluster, already set up as a team archive,
// and a temporary folder that is also the working directory. Rows, triggers and schema changes of
// one test therefore never reach another, and nothing has to be cleaned up in the database.
class TeamArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static because GoogleTest makes a new fixture object for each test: the counter has to
        // outlive them to give team1, team2 and so on. CREATE DATABASE would refuse a name used
        // before.
        static int databases = 0;
        database = "team" + std::to_string(++databases);
        cluster->createDatabase(database);
        ds::pg::Connection admin(superuser());
        ds::initTeamServer(admin);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"),
                   QString::fromStdString((dir.path() / "no-settings.ini").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto runtime = dir.path() / "runtime";
        fs::create_directories(runtime);
        // Replaces whatever the umask gave with rights for the owner alone. Qt warns on standard
        // error about a runtime folder with wider rights, and several tests here demand exactly
        // one line there, or none.
        fs::permissions(runtime, fs::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        // libpq takes missing connection values from these variables. A developer's own PGPASSWORD
        // or PGSSLMODE would otherwise change which logins and certificates are refused, so a
        // child process starts without them.
        for (const char* name : {"PGPASSWORD", "PGSSLMODE", "PGHOST", "PGSERVICE"})
            env.remove(QString::fromLatin1(name));
    }

    ds::pg::ConnectionSettings superuser() const {
        return {cluster->superuserConnection(database), {}, 10};
    }
    // The way a laptop connects: over TLS as an ordinary role. The password goes beside the
    // connection string and is no part of it.
    ds::pg::ConnectionSettings login(const Login& who) const {
        return {cluster->tlsConnection(who.user, database), who.password, 10};
    }
    // The result is text: columns parted by "|", a NULL as nothing, and each row ended by a line
    // feed. A count of zero therefore compares equal to "0\n", not to "0".
    std::string serverSql(const std::string& statement) const {
        return cluster->sql(statement, database);
    }
    int serverCount(const std::string& table = "surveys") const {
        // stoi stops at the line feed that ends the row, so "6\n" gives 6.
        return std::stoi(serverSql("SELECT count(*) FROM " + table));
    }

    Laptop laptop(const std::string& name) {
        Laptop l{dir.path() / name / "archive", dir.path() / name / "work"};
        // Makes the work folder alone. The archive folder stays missing until something opens an
        // archive there, which is how a laptop that has never scanned looks; the tests that fetch
        // onto a second laptop start from that state.
        fs::create_directories(l.work);
        return l;
    }

    // A survey as a scan would leave it: six files of their own bytes (a NUL, high bytes and
    // a size that differs per file), archived on `l`.
    std::int64_t addSurvey(const Laptop& l, int n, std::size_t size = 20000,
                           std::optional<ds::GnssFix> gnss = std::nullopt,
                           const std::function<void(ds::ArchivedSurvey&)>& edit = {}) {
        const char* names[] = {"result.csv",   "Figure_1.png", "Figure_2.png",
                               "Figure_3.png", "Figure_4.png", "profile.pdf"};
        int k = 0;
        for (const char* name : names) {
            // Survey n = 2 and the fourth file (k = 3) at the default size give 20000 + 14 + 3 =
            // 20017 bytes. Because k stays below 7, no two files of different surveys with the
            // same base size have the same length, so a mix-up shows in the size already.
            std::string bytes(size + static_cast<std::size_t>(n * 7 + k), '\0');
            // 31 is odd, so the pattern passes through all 256 byte values before it repeats: a
            // file of 256 bytes or more holds NULs and high bytes. The terms in n and k shift the
            // start; byte 0 of survey 1's first file is 17, that of its second file 118.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(n) * 17 +
                                              static_cast<std::size_t>(k) * 101) %
                                             256);
            // The same six names are overwritten by each call for this laptop, so a survey
            // archived earlier must not depend on the files left in the work folder.
            ds::test::writeFile(l.work / name, bytes);
            ++k;
        }
        ds::ArchivedSurvey survey;
        survey.customer = "Customer " + std::to_string(n);
        // The UTF-8 bytes of an accented letter, so that text beyond ASCII makes the whole journey
        // in every test that uses this helper.
        survey.surveyor = "Surveyor \xc3\xa9";
        survey.place = "Place " + std::to_string(n);
        // Position values are kept as text. Latitude and longitude differ in sign and size, so a
        // swap on the way to the server's map column would be noticed.
        survey.latitude = "12.5";
        survey.longitude = "-3.25";
        survey.entries.sem_field = "300";
        survey.entries.maX_field = "60";
        survey.recipient = "office@example.test";
        survey.unitAnswer = "b'ok'";
        survey.gnss = gnss;
        // Runs last, so a test can override any value set above. An empty std::function counts as
        // false and is skipped; calling it would throw.
        if (edit)
            edit(survey);
        // The archive object lives only until the function returns. The program a test starts next
        // then finds the archive with no handle of this process still open on it.
        ds::SurveyArchive archive(l.archiveDir);
        return archive.add(survey, l.work);
    }

    // Works on a copy of `env`, so tests can add variables to the result without touching the next
    // child's environment. Archive folder, team connection and password all travel as variables,
    // which leaves the command line as the operator would type it.
    QProcessEnvironment laptopEnv(const Laptop& l, const std::string& connection,
                                  const std::string& password) const {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                 QString::fromStdString(l.archiveDir.string()));
        e.insert(QStringLiteral("DEPTHSURVEY_TEAM_ARCHIVE"), QString::fromStdString(connection));
        e.insert(QStringLiteral("DEPTHSURVEY_TEAM_PASSWORD"), QString::fromStdString(password));
        return e;
    }
    QProcessEnvironment laptopEnv(const Laptop& l, const Login& who) const {
        return laptopEnv(l, cluster->tlsConnection(who.user, database), who.password);
    }

    ToolResult run(const QString& program, const QStringList& args, const QProcessEnvironment& e,
                   const fs::path& cwd = {}) {
        QProcess process;
        process.setProcessEnvironment(e);
        // With no folder given, the child inherits the working directory of the test, which is
        // `dir`.
        if (!cwd.empty())
            process.setWorkingDirectory(QString::fromStdString(cwd.string()));
        process.start(program, args);
        // Waiting also collects both output streams, so a child that prints a lot cannot stall on
        // a full pipe. EXPECT is used because an ASSERT cannot return from a function that gives a
        // value.
        EXPECT_TRUE(process.waitForFinished(240000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    ToolResult archiveTool(const Laptop& l, const Login& who, const QStringList& args) {
        return run(kArchive, args, laptopEnv(l, who));
    }

    std::vector<ds::SurveySummary> local(const Laptop& l) {
        return ds::SurveyArchive(l.archiveDir, ds::ArchiveOpening::ExistingOnly).list();
    }

    // Every file on the server is whole: its SHA-256 is the one sent, and each survey has six.
    void expectServerWhole() {
        // The server hashes the stored bytes afresh and compares them with the hash column, so
        // content damaged or shortened on the way is counted even though its row exists.
        EXPECT_EQ(serverSql("SELECT count(*) FROM survey_files WHERE sha256(content) <> sha256"),
                  "0\n");
        // Counts surveys with too few files as well as too many. Both queries are also satisfied
        // by an empty server, which is why callers check serverCount() too.
        EXPECT_EQ(serverSql("SELECT count(*) FROM surveys s WHERE (SELECT count(*) FROM "
                            "survey_files f WHERE f.survey = s.number) <> 6"),
                  "0\n");
    }

    ds::test::TempDir dir;
    std::string database;
    QProcessEnvironment env;
};

TEST(TeamConnection, TlsIsVerifiedUnlessChosenOrTheServerIsOnThisMachine) {
    // An explicit sslmode decides, whichever it is. Otherwise what counts is where libpq would
    // connect: loopback, a socket folder (a host starting with "/") and no host at all need no
    // verification. In a list of hosts one remote name is enough to demand it, and hostaddr
    // outweighs host because that is the address libpq really connects to.
    const struct {
        const char* connection;
        bool verified;
    } cases[] = {
        {"postgresql://surveyor@office.example.org/depthsurvey", true},
        {"host=office.example.org dbname=depthsurvey", true},
        {"host=192.0.2.7 dbname=depthsurvey", true},
        {"postgresql://surveyor@office.example.org/depthsurvey?sslmode=require", false},
        {"host=office.example.org sslmode=disable", false},
        {"host=127.0.0.1 dbname=depthsurvey", false},
        {"host=localhost dbname=depthsurvey", false},
        {"postgresql://[::1]:5433/depthsurvey", false},
        {"host=/run/postgresql dbname=depthsurvey", false},
        {"dbname=depthsurvey", false}, // libpq's default socket
        {"host=localhost,office.example.org dbname=depthsurvey", true},
        {"host=office.example.org hostaddr=127.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::pg::wantsVerifiedTls(c.connection), c.verified) << c.connection;
}

TEST_F(TeamArchiveTest, ServerInitMakesTheSchemaOnceWithPostgisWhereItCanAndTheSqlFileIsTheSame) {
    // SetUp has already set up `database`, where server-init would only report that it is up to
    // date. The messages for a first run need databases that no one has initialised, hence the
    // extra names with a suffix.
    const std::string fresh = database + "b";
    cluster->createDatabase(fresh);
    const Laptop office = laptop("office");
    // The administrator's password the way any PostgreSQL client takes it.
    const auto init = [&](const std::string& connection, const std::string& password) {
        auto e = laptopEnv(office, "", "");
        // `env` had PGPASSWORD removed, so the child has exactly the password given here or none.
        // DEPTHSURVEY_TEAM_PASSWORD stays empty, which shows that server-init gets by with libpq's
        // own variable.
        if (!password.empty())
            e.insert(QStringLiteral("PGPASSWORD"), QString::fromStdString(password));
        return run(kArchive, {"server-init", QString::fromStdString(connection)}, e);
    };
    auto first = init(cluster->superuserConnection(fresh), "");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Team archive made (schema version 2), with PostGIS positions\n");
    // Set-up has to be repeatable: a second run succeeds on the finished schema and says so in
    // other words than the first.
    auto again = init(cluster->superuserConnection(fresh), "");
    EXPECT_EQ(again.out, "The team archive is up to date (schema version 2), with PostGIS "
                         "positions\n");

    // A database owner who may not create PostGIS: everything but the map column.
    const std::string plain = database + "c";
    // Owning the database is enough to create tables in it but not to install PostGIS, so this run
    // must still succeed and only leave out the map column.
    cluster->sql("CREATE DATABASE " + plain + " OWNER owner");
    auto withoutPostgis = init("host=127.0.0.1 port=" + std::to_string(cluster->port()) +
                                   " user=owner dbname=" + plain,
                               "owner-Pa55");
    EXPECT_EQ(withoutPostgis.exitCode, 0) << withoutPostgis.err;
    EXPECT_EQ(withoutPostgis.out, "Team archive made (schema version 2), without PostGIS\n");

    // The file a DBA runs with psql gives the same tables, and a survey goes up into them.
    const std::string byHand = database + "d";
    cluster->createDatabase(byHand);
    // The extension has to be there before the script runs, because the map column is made only
    // where PostGIS is found. Without this line the two column lists below would differ.
    cluster->sql("CREATE EXTENSION postgis", byHand);
    cluster->sql(readFile(fs::path(DS_SOURCE_DIR) / "packaging/team-archive.sql"), byHand);
    // Ordered by table and column name, so that the order in which the tables were made does not
    // matter. It compares names and types only; that the script also gave a surveyor the rights to
    // upload is shown by the sync that follows.
    const std::string columns =
        "SELECT table_name, column_name, data_type FROM information_schema.columns WHERE "
        "table_schema = 'public' AND table_name IN ('surveys', 'survey_files', "
        "'depthsurvey_schema') ORDER BY 1, 2";
    EXPECT_EQ(cluster->sql(columns, byHand), cluster->sql(columns, fresh));

    const Laptop l = laptop("ann");
    addSurvey(l, 1);
    auto synced = run(kArchive, {"sync"},
                      laptopEnv(l, cluster->tlsConnection(kAnn.user, byHand), kAnn.password));
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    // PostGIS writes x before y, so the longitude comes first: latitude 12.5 and longitude -3.25
    // give POINT(-3.25 12.5). 4326 is the identifier of WGS 84, the system of GPS positions.
    EXPECT_EQ(cluster->sql("SELECT ST_AsText(position), ST_SRID(position) FROM surveys", byHand),
              "POINT(-3.25 12.5)|4326\n");
}

TEST_F(TeamArchiveTest, TwoLaptopsUploadAtOnceAndEachFindsExportsAndShowsTheOthersSurveys) {
    const Laptop a = laptop("a");
    const Laptop b = laptop("b");
    // Laptop a gets customers 1 to 3 and laptop b customers 11 to 13, so a customer's name alone
    // tells further down whose survey a row is.
    for (int n = 1; n <= 3; ++n) {
        addSurvey(a, n);
        addSurvey(b, 10 + n);
    }
    QProcess syncA, syncB;
    syncA.setProcessEnvironment(laptopEnv(a, kAnn));
    syncB.setProcessEnvironment(laptopEnv(b, kBen));
    // Both processes are started before either is waited for, so that their uploads can overlap.
    // The run() helper would wait for the first to end and so put them in sequence.
    syncA.start(kArchive, {"sync"});
    syncB.start(kArchive, {"sync"});
    ASSERT_TRUE(syncA.waitForFinished(120000) && syncB.waitForFinished(120000));
    EXPECT_EQ(syncA.exitCode(), 0) << syncA.readAllStandardError().toStdString();
    EXPECT_EQ(syncB.exitCode(), 0) << syncB.readAllStandardError().toStdString();
    EXPECT_EQ(syncA.readAllStandardOutput().toStdString(), "3 surveys uploaded, 0 waiting\n");
    EXPECT_EQ(serverCount(), 6);
    expectServerWhole();
    for (const auto& s : local(a))
        EXPECT_FALSE(s.uploaded.empty()) << s.id;

    // Laptop A lists B's surveys and exports one by its UUID, byte for byte.
    const auto listed = archiveTool(a, kAnn, {"list", "--team", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = ds::test::lines(listed.out);
    // Both laptops' surveys, one JSON object a line. The size is asserted so that the loop below
    // cannot pass by having nothing to check.
    ASSERT_EQ(rows.size(), 6u);
    std::string otherUuid;
    for (const auto& row : rows) {
        const auto o = QJsonDocument::fromJson(QByteArray::fromStdString(row)).object();
        EXPECT_TRUE(ds::isSurveyUuid(o["uuid"].toString().toStdString())) << row;
        EXPECT_FALSE(o["laptop"].toString().isEmpty()) << row;
        EXPECT_FALSE(o["uploaded"].toString().isEmpty()) << row;
        if (o["customer"].toString() == QStringLiteral("Customer 12"))
            otherUuid = o["uuid"].toString().toStdString();
    }
    ASSERT_FALSE(otherUuid.empty());
    const auto target = dir.path() / "exported";
    const auto exported = archiveTool(
        a, kAnn,
        {"export", QString::fromStdString(otherUuid), QString::fromStdString(target.string())});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ds::SurveyArchive bArchive(b.archiveDir, ds::ArchiveOpening::ExistingOnly);
    // Survey ids are local to a laptop, so the UUID is what links the two archives. The optional
    // can be dereferenced because "Customer 12" was archived on b.
    const auto bId = *bArchive.findUuid(otherUuid);
    for (const char* name : ds::kArchivedFiles)
        EXPECT_EQ(sha256(readFile(target / name)),
                  sha256(readFile(bArchive.surveyFolder(bId) / name)))
            << name;
    // Now kept on A too, as uploaded, with B's values; show finds it by the same UUID.
    const auto shown = archiveTool(a, kAnn, {"show", QString::fromStdString(otherUuid)});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Customer: Customer 12\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("UUID: " + otherUuid + "\n"), std::string::npos) << shown.out;
    // Three surveys of its own and the one just fetched. A second copy made by "show" would give
    // five.
    EXPECT_EQ(local(a).size(), 4u);
    EXPECT_EQ(serverCount(), 6) << "fetching uploads nothing again";

    // By the server's number as well; a number the server does not have is one clear line.
    const std::string number =
        serverSql("SELECT number FROM surveys WHERE customer = 'Customer 13'");
    // The query's text ends in a line feed, which has to be cut off before it can be an argument:
    // "5\n" becomes "5".
    const auto byNumber = archiveTool(
        a, kAnn, {"show", "--team", QString::fromStdString(number.substr(0, number.size() - 1))});
    EXPECT_NE(byNumber.out.find("Customer: Customer 13\n"), std::string::npos) << byNumber.err;
    const auto missing = archiveTool(a, kAnn, {"show", "--team", "999"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "depthsurvey-archive: No survey 999 in the team archive\n");
}

TEST_F(TeamArchiveTest, AnUploadTheLaptopNeverHeardOfIsANoOpTheNextTime) {
    const Laptop l = laptop("ann");
    const auto id = addSurvey(l, 1);
    ds::SurveyArchive archive(l.archiveDir, ds::ArchiveOpening::ExistingOnly);
    // The library is called directly here, in this process, because the state wanted is one the
    // sync command does not stop at: committed on the server, yet still waiting in the laptop's
    // archive.
    ds::pg::Connection server(login(kAnn));
    ds::uploadSurvey(server, archive, id,
                     ds::checkTeamSchema(server)); // committed, but never marked here
    ASSERT_EQ(archive.waiting().size(), 1u);
    const auto outcome = ds::uploadWaitingSurveys(archive, login(kAnn));
    // The survey counts as uploaded although the server had it already, since the laptop's
    // question is whether it is there. One survey and six files on the server show that the repeat
    // inserted nothing.
    EXPECT_EQ(outcome.uploaded, 1);
    EXPECT_TRUE(outcome.failureLine.empty()) << outcome.failureLine;
    EXPECT_TRUE(archive.waiting().empty());
    EXPECT_EQ(serverCount(), 1);
    EXPECT_EQ(serverCount("survey_files"), 6);
}

// The client is killed with SIGKILL at three moments of its upload's transaction: while the
// files go in, while the server commits, and after the commit before the laptop marks the
// survey. Afterwards the server holds no copy or one whole one, and a later sync leaves exactly
// one.
TEST_F(TeamArchiveTest, AClientKilledAroundTheCommitLeavesOneWholeCopyOrNone) {
    // Gives the test a window of two seconds in which the server is known to be busy. The triggers
    // below fire for profile.pdf alone, so an upload is held once and not six times. The NULL is
    // ignored by PostgreSQL for an AFTER row trigger.
    serverSql("CREATE FUNCTION slowly() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN PERFORM pg_sleep(2); RETURN NULL; END $$");
    const struct {
        const char* moment;
        const char* trigger; // what holds the client there; empty: the local archive's lock
        // A LIKE pattern for the statement the backend is running at that moment. The plain
        // trigger sleeps inside the INSERT; the deferred constraint trigger runs only when the
        // transaction ends, so there the active statement is COMMIT.
        const char* activeQuery;
        // Killed during the INSERT, the client never sends COMMIT and the server rolls back: 0.
        // Once COMMIT has been sent, the server completes it whether or not the client still
        // lives: 1.
        int copiesAfterKill;
    } cases[] = {
        {"files going in",
         "CREATE TRIGGER hold AFTER INSERT ON survey_files FOR EACH ROW "
         "WHEN (NEW.name = 'profile.pdf') EXECUTE FUNCTION slowly()",
         "WITH survey AS (INSERT INTO surveys%", 0},
        {"server committing",
         "CREATE CONSTRAINT TRIGGER hold AFTER INSERT ON survey_files DEFERRABLE INITIALLY "
         "DEFERRED FOR EACH ROW WHEN (NEW.name = 'profile.pdf') EXECUTE FUNCTION slowly()",
         "COMMIT", 1},
        {"committed, not yet marked", "", "", 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        // Removes the previous case's survey. Left there, it would satisfy the third case's wait
        // before the client had done anything, and spoil the count after the kill.
        serverSql("DELETE FROM surveys");
        const Laptop l = laptop("kill" + std::to_string(++n));
        addSurvey(l, n);
        sqlite3* lock = nullptr;
        if (*c.trigger) {
            serverSql(c.trigger);
        } else {
            // The laptop's archive stays locked by us: the client commits on the server and
            // then waits to mark the survey, where it is killed.
            ASSERT_EQ(sqlite3_open((l.archiveDir / "surveys.sqlite").c_str(), &lock), SQLITE_OK);
            // BEGIN IMMEDIATE takes SQLite's write lock at once but leaves readers alone. The
            // client can still read which surveys wait and upload them, and is held up only when
            // it wants to write the mark.
            ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QProcess client;
        client.setProcessEnvironment(laptopEnv(l, kAnn));
        client.start(kArchive, {"sync"});
        ASSERT_TRUE(client.waitForStarted());
        // Two ways to know that the moment has come. With a trigger, the server's activity list
        // must show the client's statement running. Without one, the survey's row must be visible
        // from another session, which is so only after the commit.
        const std::string there =
            *c.trigger ? "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                         "'depthsurvey' AND state = 'active' AND query LIKE '" +
                             std::string(c.activeQuery) + "'"
                       : "SELECT count(*) FROM surveys";
        bool reached = false;
        // Asks up to 400 times with 25 ms between, so for at least ten seconds. The 2-second sleep
        // in the trigger is long against this step, so the moment is not easily missed.
        for (int i = 0; i < 400 && !reached; ++i) {
            reached = serverSql(there) == "1\n";
            if (!reached)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(reached) << client.readAllStandardError().toStdString();
        // SIGKILL on Unix: the client cannot catch it, tidy up or tell the server anything, much
        // like a laptop losing power.
        client.kill();
        client.waitForFinished(10000);
        // Given back only after the client has ended. Released earlier, the lock would let a
        // client that is still alive mark the survey, and the case would no longer be the one it
        // is named for.
        if (lock) {
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(lock);
        }
        // The server finishes what the killed client's backend was doing.
        for (int i = 0; i < 400; ++i) {
            // The backend outlives its client, by up to the trigger's two seconds. Counting
            // surveys before it has gone could find 0 where the commit is still under way.
            if (serverSql("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                          "'depthsurvey'") == "0\n")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_EQ(serverCount(), c.copiesAfterKill);
        expectServerWhole();
        EXPECT_EQ(local(l).front().uploaded, "") << "the laptop never heard";
        // Must go before the next sync, which it would slow down, and before the next case creates
        // a trigger of the same name. IF EXISTS covers the case that worked with the lock and made
        // no trigger.
        serverSql("DROP TRIGGER IF EXISTS hold ON survey_files");

        const auto synced = archiveTool(l, kAnn, {"sync"});
        EXPECT_EQ(synced.exitCode, 0) << synced.err;
        // Reached from either side: from 0 by uploading now, from 1 by recognising the copy that
        // is there. Any other count means a lost or doubled survey.
        EXPECT_EQ(serverCount(), 1);
        expectServerWhole();
        EXPECT_FALSE(local(l).front().uploaded.empty());
    }
}

TEST_F(TeamArchiveTest, AServerKilledMidUploadLeavesNothingAndTheSurveyGoesUpLater) {
    serverSql("CREATE FUNCTION slowly() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN PERFORM pg_sleep(2); RETURN NULL; END $$");
    // Holds the statement at the row of a middle file, so that the transaction is still open, with
    // part of the files inserted, when the server goes down.
    serverSql("CREATE TRIGGER hold AFTER INSERT ON survey_files FOR EACH ROW "
              "WHEN (NEW.name = 'Figure_2.png') EXECUTE FUNCTION slowly()");
    const Laptop l = laptop("ann");
    addSurvey(l, 1);
    QProcess client;
    client.setProcessEnvironment(laptopEnv(l, kAnn));
    client.start(kArchive, {"sync"});
    bool reached = false;
    for (int i = 0; i < 400 && !reached; ++i) {
        reached = serverSql("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                            "'depthsurvey' AND state = 'active'") == "1\n";
        if (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(reached);
    // This time it is the server that dies. The client is left running and must notice by itself,
    // end with code 1 and report it in a single line.
    cluster->crash();
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 1);
    const auto err = client.readAllStandardError().toStdString();
    EXPECT_EQ(ds::test::lines(err).size(), 1u) << err;
    EXPECT_NE(err.find("1 survey waits for the team archive: "), std::string::npos) << err;
    cluster->start();
    // On restart PostgreSQL recovers from its log, where this transaction has no commit, so
    // neither the survey nor any of its files may appear.
    EXPECT_EQ(serverCount(), 0);
    // The trigger itself was committed before the crash and has therefore survived it.
    serverSql("DROP TRIGGER hold ON survey_files");
    const auto synced = archiveTool(l, kAnn, {"sync"});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    EXPECT_EQ(serverCount(), 1);
    expectServerWhole();
}

// Each refusal is one line naming its cause; the surveys stay waiting with that reason.
TEST_F(TeamArchiveTest, RefusalsAreOneClearLineAndTheSurveysStayWaiting) {
    // The base of the two TLS cases, which differ in a single point each: one has the right
    // certificate authority and a wrong password, the other the right password and a foreign
    // authority. verify-full checks both the chain and the host name.
    const std::string tcp = "host=127.0.0.1 port=" + std::to_string(cluster->port()) +
                            " dbname=" + database + " user=ann";
    // `reason` is the short form the laptop stores with the survey and shows in its list. The
    // server counted as down is a loopback port where nothing is expected to listen, so the
    // connection is refused quickly and no time-out has to run down.
    const struct {
        const char* name;
        std::string connection;
        std::string password;
        std::string newerSchema; // run first, undone after
        const char* reason;
    } cases[] = {
        {"wrong password",
         tcp + " sslmode=verify-full sslrootcert=" + cluster->caCertificate().string(),
         "not-the-password", "", "password refused"},
        {"untrusted certificate",
         tcp + " sslmode=verify-full sslrootcert=" + cluster->otherCaCertificate().string(),
         kAnn.password, "", "certificate not trusted"},
        {"server down", "host=127.0.0.1 port=1 dbname=x user=ann connect_timeout=5", kAnn.password,
         "", "server unreachable"},
        {"newer schema", cluster->tlsConnection(kAnn.user, database), kAnn.password,
         "UPDATE depthsurvey_schema SET version = 99", "server schema newer than this program"},
    };
    const Laptop l = laptop("ann");
    addSurvey(l, 1);
    addSurvey(l, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.newerSchema.empty())
            serverSql(c.newerSchema);
        const auto synced = run(kArchive, {"sync"}, laptopEnv(l, c.connection, c.password));
        if (!c.newerSchema.empty())
            serverSql("UPDATE depthsurvey_schema SET version = 1");
        EXPECT_EQ(synced.exitCode, 1);
        // The count goes to standard output even when nothing went up; the reason goes to standard
        // error, so a script can read one without the other.
        EXPECT_EQ(synced.out, "0 surveys uploaded, 2 waiting\n");
        ASSERT_EQ(ds::test::lines(synced.err).size(), 1u) << synced.err;
        EXPECT_EQ(synced.err.rfind("depthsurvey-archive: 2 surveys wait for the team archive: ", 0),
                  0u)
            << synced.err;
        // For this reason the message spells out the versions and does not use the short form,
        // while the stored reason checked further down remains the short one.
        if (std::string(c.reason) != "server schema newer than this program")
            EXPECT_NE(synced.err.find(c.reason), std::string::npos) << synced.err;
        else
            EXPECT_NE(synced.err.find("version 99, newer than this Depth Survey"),
                      std::string::npos)
                << synced.err;
        EXPECT_EQ(synced.err.find(c.password), std::string::npos) << "no password in messages";
        // Both surveys carry the reason although the connection failed before either was tried:
        // the failure belongs to the whole attempt.
        for (const auto& s : local(l)) {
            EXPECT_EQ(s.uploaded, "");
            EXPECT_EQ(s.uploadFailure, c.reason);
        }
        // Without --team the list is read from the laptop. The working login in its environment
        // does not make it upload: the surveys are still shown as waiting.
        const auto listed = archiveTool(l, kAnn, {"list"});
        EXPECT_NE(listed.out.find(std::string("\twaiting: ") + c.reason + "\n"), std::string::npos)
            << listed.out;
    }
    EXPECT_EQ(serverCount(), 0);
    // The same two surveys with a good connection: the failures have neither used them up nor
    // blocked them, and success clears the stored reason.
    const auto synced = archiveTool(l, kAnn, {"sync"});
    EXPECT_EQ(synced.out, "2 surveys uploaded, 0 waiting\n");
    for (const auto& s : local(l))
        EXPECT_EQ(s.uploadFailure, "");
}

TEST_F(TeamArchiveTest, OnlyTheAdministratorDeletesFromTheTeamAndALocalDeleteKeepsTheTeamsCopy) {
    const Laptop l = laptop("ann");
    const auto id = addSurvey(l, 1);
    addSurvey(l, 2);
    ASSERT_EQ(archiveTool(l, kAnn, {"sync"}).exitCode, 0);
    // Without --team the number is the laptop's own id; with --team, further down, it is the
    // server's number. The two count independently and need not agree for the same survey.
    const auto deletedHere = archiveTool(l, kAnn, {"delete", QString::number(id)});
    EXPECT_EQ(deletedHere.exitCode, 0) << deletedHere.err;
    EXPECT_EQ(deletedHere.out, "Survey " + std::to_string(id) +
                                   " deleted from this laptop; the team archive keeps its copy\n");
    EXPECT_EQ(local(l).size(), 1u);
    EXPECT_EQ(serverCount(), 2);

    // The lowest number on the server, without its line feed. Which of the two surveys it is does
    // not matter, since the test only counts what is left.
    const std::string number =
        ds::test::lines(serverSql("SELECT number FROM surveys ORDER BY number")).front();
    const auto refused = archiveTool(l, kAnn, {"delete", "--team", QString::fromStdString(number)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "depthsurvey-archive: team archive: permission denied (deleting a "
                           "team survey needs the administrator role (depthsurvey_administrator);"
                           " this login may not delete)\n");
    EXPECT_EQ(serverCount(), 2);
    // Nor may a surveyor change a survey behind the program's back.
    ds::pg::Connection ann(login(kAnn));
    // Goes past the program and straight to the database, to show that the refusal comes from the
    // rights granted on the server and not merely from a check in the tool.
    EXPECT_THROW(ann.exec("UPDATE surveys SET customer = 'x'"), ds::pg::Failure);

    const auto deleted =
        archiveTool(l, kOffice, {"delete", "--team", QString::fromStdString(number)});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(serverCount(), 1);
    // Twelve files before, six after: deleting a survey takes its files with it and leaves those
    // of the other one.
    EXPECT_EQ(serverCount("survey_files"), 6);
}

TEST_F(TeamArchiveTest, AThousandWaitingSurveysAllGoUp) {
    const Laptop l = laptop("ann");
    {
        const char* names[] = {"result.csv",   "Figure_1.png", "Figure_2.png",
                               "Figure_3.png", "Figure_4.png", "profile.pdf"};
        // Written once and archived a thousand times, so add() has to leave the files in the work
        // folder as they are. Small contents keep the test about the number of surveys, not their
        // size.
        for (const char* name : names)
            ds::test::writeFile(l.work / name, std::string("bytes of ") + name);
        // The braces end the archive object's life before the sync starts, so the child process
        // does not share the archive with a handle still open here.
        ds::SurveyArchive archive(l.archiveDir);
        for (int n = 0; n < 1000; ++n) {
            ds::ArchivedSurvey survey;
            survey.customer = "Customer " + std::to_string(n);
            archive.add(survey, l.work);
        }
    }
    // run() waits 240 seconds at most, so the thousand uploads also have to be done within four
    // minutes.
    const auto synced = archiveTool(l, kAnn, {"sync"});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    EXPECT_EQ(synced.out, "1000 surveys uploaded, 0 waiting\n");
    EXPECT_EQ(serverCount(), 1000);
    EXPECT_EQ(serverCount("survey_files"), 6000);
    // All thousand surveys have the same files and differ only in the customer. Distinct UUIDs
    // show that a survey's identity does not come from its files.
    EXPECT_EQ(serverSql("SELECT count(DISTINCT uuid) FROM surveys"), "1000\n");
}

// A real headless scan: the server down costs the scan nothing (exit 0, one line, the survey
// waits), --no-upload does not try, and a later sync takes both up.
TEST_F(TeamArchiveTest, AScanWithTheServerDownSucceedsAndItsSurveyGoesUpLater) {
    ds::test::UnitSimulator unit;
    const QString address = unit.start();
    ASSERT_FALSE(address.isEmpty()) << unit.banner();
    const Laptop l = laptop("ann");
    // The team archive is configured but cannot be reached, so the scan does try to upload and has
    // something to report.
    QProcessEnvironment e = laptopEnv(l, "host=127.0.0.1 port=1 dbname=x user=ann", kAnn.password);
    e.insert(QStringLiteral("DEPTHSURVEY_UNIT_ADDRESS"), address);
    e.insert(QStringLiteral("DEPTHSURVEY_WIFI_CONTROL"), QStringLiteral("none"));
    e.insert(QStringLiteral("DEPTHSURVEY_MAKER_SITE"), QStringLiteral("https://maker.example"));
    e.insert(QStringLiteral("DEPTHSURVEY_MAP_BASE"), QStringLiteral("https://maps.example"));
    e.insert(QStringLiteral("DEPTHSURVEY_TEAM_UPLOAD_LIMIT"), QStringLiteral("3"));
    const QStringList args = {"--sensor-range", "60", "--depth-range", "300", "--seed", "7"};
    // Run in the laptop's work folder, because a scan writes its files into the current directory.
    const auto scanned = run(kScan, args, e, l.work);
    EXPECT_EQ(scanned.exitCode, 0) << scanned.err;
    ASSERT_EQ(ds::test::lines(scanned.err).size(), 1u) << scanned.err;
    EXPECT_EQ(scanned.err.rfind("depthsurvey-scan: 1 survey waits for the team archive: server "
                                "unreachable (",
                                0),
              0u)
        << scanned.err;

    // QStringList(args) makes a copy to append to; `args` itself stays as it was. The empty
    // standard error shows that the unreachable server was not even tried.
    const auto quiet = run(kScan, QStringList(args) << "--no-upload", e, l.work);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    auto surveys = local(l);
    ASSERT_EQ(surveys.size(), 2u);
    // The list has the newest survey first: index 0 is the --no-upload scan, index 1 the one
    // before it that tried and failed.
    EXPECT_EQ(surveys[0].uploadFailure, "") << "--no-upload did not try";
    EXPECT_EQ(surveys[1].uploadFailure, "server unreachable");

    const auto synced = archiveTool(l, kAnn, {"sync"});
    EXPECT_EQ(synced.out, "2 surveys uploaded, 0 waiting\n") << synced.err;
    EXPECT_EQ(serverCount(), 2);
    expectServerWhole();
    const std::string uuid = surveys[1].uuid;
    // The comparison is made on the server: the laptop's file is sent as hex within the statement
    // and the answer is a single boolean, "t". So the stored bytes are checked against the file
    // itself and not against a hash that travelled with them.
    EXPECT_EQ(
        serverSql("SELECT encode(content, 'hex') = '" +
                  QByteArray::fromStdString(
                      readFile(ds::SurveyArchive(l.archiveDir, ds::ArchiveOpening::ExistingOnly)
                                   .surveyFolder(surveys[1].id) /
                               "profile.pdf"))
                      .toHex()
                      .toStdString() +
                  "' FROM survey_files f JOIN surveys s ON s.number = f.survey WHERE "
                  "s.uuid = '" +
                  uuid + "' AND f.name = 'profile.pdf'"),
        "t\n");
}

// The window's uploads run beside the event loop: it keeps turning while they go on, and the
// status label gets the progress and then the outcome.
TEST_F(TeamArchiveTest, TheWindowsUploadLeavesTheEventLoopRunningAndSaysHowItWent) {
    const Laptop l = laptop("ann");
    addSurvey(l, 1);
    addSurvey(l, 2);
    // The failing case has to come first: after a success no survey would be waiting for it. Its
    // list is empty because the text in brackets after "server unreachable" varies, so only the
    // start and the colour are checked there. Each status is written as text, "|" and background
    // colour.
    const struct {
        const char* name;
        std::string connection;
        std::vector<std::string> statuses;
    } cases[] = {
        {"server down", "host=127.0.0.1 port=1 dbname=x user=ann", {}},
        {"server up",
         cluster->tlsConnection(kAnn.user, database),
         {"Uploading to the team archive: 0 of 2 surveys|",
          "Uploading to the team archive: 1 of 2 surveys|",
          "Uploading to the team archive: 2 of 2 surveys|",
          "Team archive: 2 surveys uploaded|dark green"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::Settings settings;
        settings.archiveDir = l.archiveDir.string();
        settings.teamArchive = c.connection;
        settings.teamPassword = kAnn.password;
        std::vector<std::string> statuses;
        ds::TeamUploadRunner runner(
            settings, [&](const std::string& text, std::optional<ds::FailureKind> kind) {
                // No failure kind means the label has no background of its own, so a progress line
                // ends in a bare "|".
                statuses.push_back(text + "|" + (kind ? ds::failureBackground(*kind) : ""));
            });
        bool finished = false;
        QObject::connect(&runner, &ds::TeamUploadRunner::finished, [&] { finished = true; });
        int turns = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
        // A timer of zero milliseconds fires on each turn of the event loop, so `turns` counts how
        // often the loop came round. Had the upload blocked it, the count would stay at 0.
        ticking.start(0);
        runner.start();
        EXPECT_TRUE(runner.running()) << "start() returns at once, the upload goes on beside";
        // Waits by running the event loop, without which neither the timer nor the runner's signal
        // would be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
        EXPECT_GT(turns, 0) << "the event loop turned while the upload ran";
        if (c.statuses.empty()) {
            ASSERT_EQ(statuses.size(), 1u);
            EXPECT_EQ(
                statuses[0].rfind("2 surveys wait for the team archive: server unreachable (", 0),
                0u)
                << statuses[0];
            // The last seven characters, the length of "|orange".
            EXPECT_EQ(statuses[0].substr(statuses[0].size() - 7), "|orange");
        } else {
            // The whole sequence must match, so a skipped, doubled or reordered progress line
            // fails. The first line says 0 of 2: the operator sees something before the first
            // survey is through.
            EXPECT_EQ(statuses, c.statuses);
        }
    }
    EXPECT_EQ(serverCount(), 2);
}

// Each local survey shows whether the team archive has it, and why the last try failed; without
// a team archive the column stays out of the way.
TEST_F(TeamArchiveTest, TheSurveysWindowShowsWhichSurveysWaitAndWhy) {
    const Laptop l = laptop("ann");
    addSurvey(l, 1);
    ASSERT_EQ(archiveTool(l, kAnn, {"sync"}).exitCode, 0);
    addSurvey(l, 2);
    // The second survey is tried against an unreachable server so that it keeps a reason. The
    // first one is already uploaded and must not be touched by this failed attempt.
    ASSERT_EQ(run(kArchive, {"sync"},
                  laptopEnv(l, "host=127.0.0.1 port=1 dbname=x user=ann", kAnn.password))
                  .exitCode,
              1);
    ds::test::NoBrowser opener;
    for (const bool team : {true, false}) {
        SCOPED_TRACE(team ? "team archive" : "none");
        ds::Settings settings;
        settings.archiveDir = l.archiveDir.string();
        settings.teamArchive = team ? cluster->tlsConnection(kAnn.user, database) : "";
        ds::SurveysWindow window(settings, opener);
        window.refresh();
        auto* table = window.findChild<QTableView*>(QStringLiteral("surveys"));
        ASSERT_NE(table, nullptr);
        // Only the column's visibility depends on the setting. The model's contents, checked
        // below, are the same in both rounds.
        EXPECT_EQ(table->isColumnHidden(ds::SurveyTableModel::TeamArchive), !team);
        const auto* model = table->model();
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->headerData(ds::SurveyTableModel::TeamArchive, Qt::Horizontal).toString(),
                  QStringLiteral("Team archive"));
        // Newest first: row 0 is the second survey, which failed, and row 1 the first, which went
        // up.
        EXPECT_EQ(model->index(0, ds::SurveyTableModel::TeamArchive).data().toString(),
                  QStringLiteral("waiting: server unreachable"));
        // The time of the upload varies, so only the text up to the century is compared.
        EXPECT_TRUE(model->index(1, ds::SurveyTableModel::TeamArchive)
                        .data()
                        .toString()
                        .startsWith(QStringLiteral("uploaded 20")));
    }
}

// The GNSS fixes as the test surveys carry them: with an error estimate, without one, none.
const ds::GnssFix kFixWithError{9, 2.5, "2026-12-16T12:00:09Z", 3};
// The missing error estimate must arrive as a NULL, not as 0, which would claim a perfect fix. The
// expected row below shows it as the empty place in "5||".
const ds::GnssFix kFixWithoutError{5, std::nullopt, "2026-12-16T12:01:00Z", 2};

// Each line of `list --json` output by its customer.
std::map<std::string, QJsonObject> byCustomer(const std::string& jsonLines) {
    std::map<std::string, QJsonObject> rows;
    for (const auto& line : ds::test::lines(jsonLines)) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // A later line replaces an earlier one with the same customer, so the helper suits only
        // tests whose customers differ. A line that is no JSON object ends up under the empty
        // name.
        rows[row.value(QStringLiteral("customer")).toString().toStdString()] = row;
    }
    return rows;
}

// A survey's GNSS fix goes up with it: in columns of its own on the server, in `list --team
// --json` as in the local `list --json`, and in the copy another laptop fetches.
TEST_F(TeamArchiveTest, TheTeamArchiveKeepsEachSurveysGnssFix) {
    const Laptop a = laptop("a");
    addSurvey(a, 1, 100, kFixWithError);
    addSurvey(a, 2, 100, kFixWithoutError);
    addSurvey(a, 3, 100);
    ASSERT_EQ(archiveTool(a, kAnn, {"sync"}).exitCode, 0);
    EXPECT_EQ(serverSql("SELECT customer, gnss_satellites, gnss_error_metres, gnss_fix_time, "
                        "gnss_mode FROM surveys ORDER BY customer"),
              "Customer 1|9|2.5|2026-12-16T12:00:09Z|3\n"
              "Customer 2|5||2026-12-16T12:01:00Z|2\n"
              "Customer 3||||\n");

    const Laptop b = laptop("b");
    // Within this test the name hides the fixture's local(); here it is the parsed output of the
    // command, so that the JSON of both listings can be compared.
    const auto local = byCustomer(archiveTool(a, kAnn, {"list", "--json"}).out);
    const auto team = archiveTool(b, kBen, {"list", "--team", "--json"});
    ASSERT_EQ(team.exitCode, 0) << team.err;
    const auto listed = byCustomer(team.out);
    ASSERT_EQ(listed.size(), 3u) << team.out;
    for (const auto& [customer, row] : local) {
        SCOPED_TRACE(customer);
        // Asserted first because at() throws on a missing key, which would end the test without
        // naming the customer.
        ASSERT_TRUE(listed.count(customer));
        EXPECT_EQ(listed.at(customer).value(QStringLiteral("gnss")),
                  row.value(QStringLiteral("gnss")));
    }
    // The loop above would also be satisfied if both listings left the fix out, since two
    // undefined values are equal. These two lines pin down that it is there for one survey and
    // absent, not null, for another.
    EXPECT_TRUE(listed.at("Customer 1").contains(QStringLiteral("gnss")));
    EXPECT_FALSE(listed.at("Customer 3").contains(QStringLiteral("gnss")));

    // Fetched by another laptop, each survey keeps its fix, or has none.
    for (const auto& [customer, row] : local)
        ASSERT_EQ(
            archiveTool(b, kBen, {"show", row.value(QStringLiteral("uuid")).toString()}).exitCode,
            0);
    // Now from b's own archive, filled by the "show" calls above, so the fix has made the way from
    // a to the server and on to b.
    const auto fetched = byCustomer(archiveTool(b, kBen, {"list", "--json"}).out);
    ASSERT_EQ(fetched.size(), 3u);
    for (const auto& [customer, row] : local)
        EXPECT_EQ(fetched.at(customer).value(QStringLiteral("gnss")),
                  row.value(QStringLiteral("gnss")))
            << customer;
    // Number 1 is the server's number of the first survey uploaded. The fix is the last line of
    // the output, and mode 3 is written as "3-D".
    EXPECT_EQ(ds::test::lines(archiveTool(b, kBen, {"show", "--team", "1"}).out).back(),
              "GNSS fix: 3-D, 9 satellites, \u00b12.5 m, 2026-12-16T12:00:09Z");
}

// A team survey's `list --team --json` line is its laptop's own `list --json` line, byte for
// byte, with the server's number and the laptop added: whatever its texts hold.
TEST_F(TeamArchiveTest, TeamJsonLinesAreTheLaptopsOwnLinesPlusNumberAndLaptop) {
    // Each text is a case where two JSON writers could differ: quotes and backslashes, control
    // characters with and without a short escape, DEL and a C1 control, characters of two, three
    // and four UTF-8 bytes, bytes that are no UTF-8, and nothing at all.
    const char* const texts[] = {
        "plain",
        "quote \" and backslash \\",
        "tab\tline\nreturn\rbell\a",
        "\b\f\x01\x1f",
        "delete \x7f and C1 \xc2\x9b",
        "\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80",
        "not UTF-8: \xff\xfe",
        "",
    };
    const Laptop a = laptop("a");
    int n = 0;
    for (const char* text : texts)
        addSurvey(a, ++n, 100, std::nullopt, [&](ds::ArchivedSurvey& s) {
            s.customer = text;
            // The added slashes give each text once with a character after it and once with one
            // before it, so an awkward character also stands inside a value and not just at its
            // edge.
            s.surveyor = std::string(text) + "/";
            s.place = std::string("/") + text;
            s.entries.sem_field = text;
        });
    ASSERT_EQ(archiveTool(a, kAnn, {"sync"}).exitCode, 0);
    const auto local = archiveTool(a, kAnn, {"list", "--json"});
    const auto team = archiveTool(laptop("b"), kBen, {"list", "--team", "--json"});
    ASSERT_EQ(team.exitCode, 0) << team.err;
    // Matched by UUID, as the two listings need not come in the same order and several texts could
    // not serve as a key.
    std::map<std::string, std::string> own; // by UUID
    for (const auto& line : ds::test::lines(local.out))
        own[QJsonDocument::fromJson(QByteArray::fromStdString(line))
                .object()
                .value(QStringLiteral("uuid"))
                .toString()
                .toStdString()] = line;
    const auto teamLines = ds::test::lines(team.out);
    ASSERT_EQ(teamLines.size(), std::size(texts));
    // Taken by value because the loop cuts pieces out of it.
    for (std::string line : teamLines) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // The two members only the team listing has, each with its trailing comma; for survey 3
        // the second is "number":3 and a comma. Cutting them out must leave the laptop's own line,
        // so neither may be the object's last member.
        for (const std::string& added :
             {"\"laptop\":\"" + ds::laptopName() + "\",",
              "\"number\":" + std::to_string(row.value(QStringLiteral("number")).toInteger()) +
                  ","}) {
            const auto at = line.find(added);
            ASSERT_NE(at, std::string::npos) << line;
            line.erase(at, added.size());
        }
        // Compares the bytes, not the parsed objects, so a change in member order or in the style
        // of escaping fails as well. An unknown UUID gives an empty string from the map, which
        // does not match either.
        EXPECT_EQ(line, own[row.value(QStringLiteral("uuid")).toString().toStdString()]);
    }
}

// A server still at version 1 takes surveys from this version without the fix's columns (the
// fix travels in the survey's metadata), and server-init brings it to version 2 keeping every
// survey; from then on the fixes have their columns.
TEST_F(TeamArchiveTest, AVersionOneServerTakesSurveysAndIsBroughtToVersionTwo) {
    const std::string old = database + "v1";
    cluster->createDatabase(old);
    const std::string file = readFile(fs::path(DS_SOURCE_DIR) / "packaging/team-archive.sql");
    // Takes the script up to the heading of version 2, which is the schema of version 1. If the
    // heading were ever reworded, find() would give npos and the whole script would run; the
    // assertion on the next line then stops the test.
    cluster->sql(file.substr(0, file.find("\n-- Version 2:")), old);
    ASSERT_EQ(cluster->sql("SELECT version FROM depthsurvey_schema", old), "1\n");
    const std::string ann = cluster->tlsConnection(kAnn.user, old);

    const Laptop a = laptop("a");
    addSurvey(a, 1, 100, kFixWithError);
    auto synced = run(kArchive, {"sync"}, laptopEnv(a, ann, kAnn.password));
    ASSERT_EQ(synced.exitCode, 0) << synced.err;
    const Laptop b = laptop("b");
    // The columns for the fix do not exist yet, so what b shows here can only have come from the
    // survey's metadata.
    auto shown = run(kArchive, {"show", "--team", "1"}, laptopEnv(b, ann, kAnn.password));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(ds::test::lines(shown.out).back(),
              "GNSS fix: 3-D, 9 satellites, \u00b12.5 m, 2026-12-16T12:00:09Z");

    auto init =
        run(kArchive, {"server-init", QString::fromStdString(cluster->superuserConnection(old))},
            laptopEnv(laptop("office"), "", ""));
    EXPECT_EQ(init.exitCode, 0) << init.err;
    // Made by hand without PostGIS, it stays without the map column.
    EXPECT_EQ(init.out, "Team archive brought from schema version 1 to 2, without PostGIS\n");
    addSurvey(a, 2, 100, kFixWithoutError);
    // Only the second survey is still waiting; the first was marked as uploaded while the server
    // was at version 1.
    synced = run(kArchive, {"sync"}, laptopEnv(a, ann, kAnn.password));
    ASSERT_EQ(synced.exitCode, 0) << synced.err;
    EXPECT_EQ(cluster->sql("SELECT version FROM depthsurvey_schema", old), "2\n");
    // The upgrade adds the columns but does not fill them for surveys already there: Customer 1
    // keeps its fix in the metadata alone, while Customer 2, sent afterwards, has the columns
    // filled.
    EXPECT_EQ(cluster->sql("SELECT customer, gnss_satellites, gnss_error_metres, gnss_fix_time, "
                           "gnss_mode FROM surveys ORDER BY customer",
                           old),
              "Customer 1||||\nCustomer 2|5||2026-12-16T12:01:00Z|2\n");
}

// Values of a binary result read here as the server itself writes them in text.
TEST_F(TeamArchiveTest, BinaryValuesReadAsTheServerWritesThemInText) {
    // The integers are extremes of sign and width. PostgreSQL counts binary timestamps in
    // microseconds from 2000-01-01 UTC, so earlier times are negative: 1999-12-31 23:59:59.999999
    // is -1. It must be rounded down to read 23:59:59; cutting towards zero would give the first
    // second of 2000. An empty `asText` leaves the server's own text as the only yardstick.
    const struct {
        const char* value;  // an SQL expression
        const char* asText; // the server's text for it, as the listing shows it
        const char* kind;   // integer, uuid or time
    } cases[] = {
        {"0::int8", "0", "integer"},
        {"(-1)::int8", "-1", "integer"},
        {"9223372036854775807::int8", "9223372036854775807", "integer"},
        {"(-2147483648)::int4", "-2147483648", "integer"},
        {"(-32768)::int2", "-32768", "integer"},
        {"'00000000-0000-0000-0000-000000000000'::uuid", "", "uuid"},
        {"'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'::uuid", "", "uuid"},
        {"'ffffffff-ffff-ffff-ffff-ffffffffffff'::uuid", "", "uuid"},
        {"'2000-01-01 00:00:00+00'::timestamptz", "", "time"},
        {"'1999-12-31 23:59:59.999999+00'::timestamptz", "", "time"},
        {"'1970-01-01 00:00:00.5+00'::timestamptz", "", "time"},
        {"'2026-12-16 23:59:59.999999+05:30'::timestamptz", "", "time"},
        {"'2024-02-29 12:34:56+00'::timestamptz", "", "time"},
        {"'9999-12-31 23:59:59+00'::timestamptz", "", "time"},
    };
    ds::pg::Connection server(superuser());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string kind = c.kind;
        // Timestamps need to_char with a fixed zone and pattern, because a plain cast to text
        // follows the session's time zone and date style. The other kinds can simply be cast.
        const std::string text = kind == "time"
                                     ? std::string("to_char((") + c.value +
                                           ") AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
                                     : std::string("(") + c.value + ")::text";
        const auto binary = server.execBinary("SELECT " + std::string(c.value), {});
        const auto expected = server.exec("SELECT " + text).text(0, 0);
        // Guards the yardstick itself: for the integers the server's text is also compared with a
        // literal.
        if (*c.asText)
            EXPECT_EQ(expected, c.asText);
        const auto value = binary.view(0, 0);
        // The reader is told nothing about the integer's width; it has only the bytes, two, four
        // or eight of them, and must extend the sign from there. -32768 as int2 is the two bytes
        // 80 00.
        const std::string read = kind == "integer" ? std::to_string(ds::pg::binaryInteger(value))
                                 : kind == "uuid"  ? ds::pg::binaryUuid(value)
                                                   : ds::pg::binaryTimestampUtc(value);
        EXPECT_EQ(read, expected);
    }
}

// The rows of a binary COPY stream fed in pieces of `piece` bytes (0: whole), each field as its
// bytes or "NULL"; "error: ..." where the reader refused the stream, "cut short" where it ended
// before the trailer.
std::vector<std::string> copyRows(std::string_view stream, std::size_t piece) {
    std::vector<std::string> rows;
    // One reader for all the pieces: it has to remember a field or a length that was cut in two
    // until the rest arrives.
    ds::pg::BinaryCopyReader reader;
    try {
        // The step is at least 1, even for an empty stream. A stream of 20 bytes in pieces of 7 is
        // fed as 7, 7 and 6, because substr shortens the last piece.
        const std::size_t step = piece == 0 ? std::max<std::size_t>(stream.size(), 1) : piece;
        for (std::size_t at = 0; at < stream.size(); at += step)
            reader.feed(stream.substr(at, step), [&](const ds::pg::CopyRow& row) {
                std::string text = "[";
                for (std::size_t i = 0; i < row.size(); ++i)
                    text += (i == 0 ? "" : "|") + (row[i] ? std::string(*row[i]) : "NULL");
                rows.push_back(text + "]");
            });
    } catch (const ds::pg::CopyFormatError& refused) {
        // Rows read before the fault stay in the result. Returning here keeps "cut short" from
        // being added to a stream that was refused.
        rows.push_back(std::string("error: ") + refused.what());
        return rows;
    }
    if (!reader.finished())
        rows.push_back("cut short");
    return rows;
}

TEST(BinaryCopyReader, ReadsRowsInAnyPiecesAndRefusesWhatIsNoCopyStream) {
    using namespace std::string_literals;
    // The fixed start of the format: an 11-byte signature with a NUL at its end, 32 bits of flags
    // and a 32-bit length of the header extension, here both zero. The s suffix is needed because
    // a plain literal would end at the first NUL.
    const std::string header = "PGCOPY\n\377\r\n\0"s + "\0\0\0\0"s + "\0\0\0\0"s;
    // In place of a row's 16-bit field count stands -1, which marks the end.
    const std::string trailer = "\xff\xff"s;
    // Two rows: ("ab", NULL) and ("", a field holding a NUL byte).
    const std::string rows = "\0\x02"s + "\0\0\0\x02"s + "ab" + "\xff\xff\xff\xff"s + "\0\x02"s +
                             "\0\0\0\0"s + "\0\0\0\x01\0"s;
    // The second row starts with an empty field, which must differ from NULL, and ends with one
    // that consists of a single NUL byte.
    const std::vector<std::string> both = {"[ab|NULL]", "[|"s + '\0' + "]"};
    // The first row takes 12 bytes (2 for the count, 4 + 2 for "ab", 4 for the NULL), so the cut
    // at 15 falls into the second row. A length of -1 means NULL; the refused one is -2. The text
    // "COPY 2" is shorter than the signature, so the reader has to refuse it on the first wrong
    // byte and not wait for all eleven.
    const struct {
        const char* what;
        std::string stream;
        std::vector<std::string> rows;
    } cases[] = {
        {"two rows", header + rows + trailer, both},
        {"no rows", header + trailer, {}},
        {"a header extension skipped",
         "PGCOPY\n\377\r\n\0"s + "\0\0\0\0"s + "\0\0\0\x03xyz"s + rows + trailer, both},
        {"a row of no fields", header + "\0\0"s + trailer, {"[]"}},
        {"cut in a row", header + rows.substr(0, 15), {"[ab|NULL]", "cut short"}},
        {"no trailer", header + rows, {"[ab|NULL]", "[|"s + '\0' + "]", "cut short"}},
        {"not a copy stream", "COPY 2\n"s, {"error: not a binary COPY stream"}},
        {"rows with their OIDs",
         "PGCOPY\n\377\r\n\0"s + "\0\x01\0\0"s + "\0\0\0\0"s + trailer,
         {"error: a binary COPY stream with flags this reader does not know"}},
        {"a negative field count",
         header + "\x80\0"s,
         {"error: a row with a negative number of fields"}},
        {"a negative length",
         header + "\0\x01\xff\xff\xff\xfe"s,
         {"error: a field with a negative length"}},
        {"data after the trailer",
         header + trailer + "\0"s,
         {"error: data after the end of the listing"}},
    };
    // The result must not depend on how the network cuts the stream. Single bytes cut every count
    // and length apart, and 3 and 7 fit neither the 2- nor the 4-byte units, so the cuts wander
    // through them.
    for (const auto& c : cases)
        for (const std::size_t piece :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(copyRows(c.stream, piece), c.rows);
        }
}

// The server's own stream: texts in any script, empty texts, NULLs and bytes, through the
// connection as the team listing reads it, match the same values read as an ordinary result.
TEST_F(TeamArchiveTest, ACopiedListingHoldsWhatAnOrdinaryResultHolds) {
    // The text is n times a group of 3 + 2 + 1 UTF-8 bytes, so up to 12000 bytes at n = 2000, and
    // the last column holds 2n bytes of 00 and ff. Row sizes thus grow from a few bytes to some 16
    // kB. Each third row has a NULL beside an empty text.
    const std::string select =
        "SELECT n, CASE WHEN n % 3 = 0 THEN NULL ELSE repeat('\u0b9a\u00e9x', n) END,"
        " ''::text, decode(repeat('00ff', n), 'hex') FROM generate_series(1, 2000) AS n ORDER BY n";
    ds::pg::Connection server(login(kAnn));
    const auto expected = server.execBinary(select, {});
    int row = 0;
    server.copyRows(select, [&](const ds::pg::CopyRow& fields) {
        // Inside the lambda ASSERT leaves only this one call, not the test; later rows are still
        // delivered.
        ASSERT_LT(row, expected.rows());
        ASSERT_EQ(fields.size(), 4u);
        for (int column = 0; column < 4; ++column) {
            const auto& field = fields[static_cast<std::size_t>(column)];
            // Checked apart from the value, because the empty text in the third column and the
            // NULL in the second would look alike if only their lengths were compared.
            EXPECT_EQ(!field, expected.isNull(row, column)) << row << ", " << column;
            if (field) {
                EXPECT_EQ(*field, expected.view(row, column)) << row << ", " << column;
            }
        }
        ++row;
    });
    // The checks in the callback say nothing about rows that never came; this count does.
    EXPECT_EQ(row, 2000);
    // The connection goes on after the copy.
    EXPECT_EQ(server.exec("SELECT 1").text(0, 0), "1");
    // A query the server refuses is its one line.
    try {
        server.copyRows("SELECT * FROM no_such_table", [](const ds::pg::CopyRow&) {});
        ADD_FAILURE() << "no failure";
    } catch (const ds::pg::Failure& failure) {
        // 42P01 is PostgreSQL's code for an undefined table.
        EXPECT_EQ(failure.sqlState(), "42P01");
        EXPECT_EQ(std::string(failure.what()), "relation \"no_such_table\" does not exist");
    }
}

// The Surveys window's "Team" view, driven through its own buttons on a laptop whose team login
// is `who` (or a connection of its own).
class TeamViewTest : public TeamArchiveTest {
protected:
    // Records what the window asked the desktop to open.
    class RecordingOpener final : public ds::BrowserLauncher {
    public:
        // Says that it worked without starting anything, so the window carries on as if a viewer
        // had opened, and the test can read the path.
        bool open(const std::string& target) override {
            opened.push_back(target);
            return true;
        }
        std::vector<std::string> opened;
    };

    void SetUp() override {
        TeamArchiveTest::SetUp();
        // TestMain sets one state folder for the whole binary, so column widths saved by an
        // earlier test's window would be restored here and disturb the checks on widths. A file
        // that does not exist is no error for fs::remove.
        fs::remove(ds::windowStateFilePath().toStdString());
    }

    std::unique_ptr<ds::SurveysWindow> window(const Laptop& l, const std::string& connection,
                                              const std::string& password) {
        settings.archiveDir = l.archiveDir.string();
        settings.teamArchive = connection;
        settings.teamPassword = password;
        auto w = std::make_unique<ds::SurveysWindow>(settings, opener);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    std::unique_ptr<ds::SurveysWindow> window(const Laptop& l, const Login& who) {
        return window(l, cluster->tlsConnection(who.user, database), who.password);
    }

    // Clicks "Team" and waits until the listing is in (or has failed).
    static void showTeam(ds::SurveysWindow& w) {
        QTest::mouseClick(w.teamButton, Qt::LeftButton);
        // While something is under way the status ends in an ellipsis (U+2026), so its
        // disappearance marks the end, whether in success or failure. The macro leaves the
        // function when the time is up, which is why this one returns nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!w.status->text().endsWith(QChar(0x2026)), 30000);
    }

    // Clicks the row whose customer is `customer`; gives its number as the window shows it.
    static qint64 clickRow(ds::SurveysWindow& w, const QString& customer) {
        const auto* model = w.table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, ds::SurveyTableModel::Customer).data() == customer) {
                // visualRect gives viewport coordinates, so the click has to go to the viewport.
                // Sent to the table itself it would be off by the height and width of the headers.
                const QRect cell =
                    w.table->visualRect(model->index(row, ds::SurveyTableModel::Customer));
                QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
                return model->index(row, ds::SurveyTableModel::Number).data().toLongLong();
            }
        // Records the failure and gives 0, so a caller goes on with a number that matches no
        // message it expects.
        ADD_FAILURE() << "no row of " << customer.toStdString();
        return 0;
    }

    // Members of the fixture and not locals of window(), so that they outlive the window it
    // returns. One test also changes the settings while its window is open.
    ds::Settings settings;
    RecordingOpener opener;
};

// The team's surveys are listed beside the event loop: the click returns before they are in,
// and what comes is the server's list with each survey's laptop and upload time, or one line
// saying why there is none.
TEST_F(TeamViewTest, TheTeamViewListsTheServersSurveysOrSaysWhyNot) {
    const Laptop ben = laptop("ben");
    addSurvey(ben, 1);
    addSurvey(ben, 2);
    ASSERT_EQ(archiveTool(ben, kBen, {"sync"}).exitCode, 0);
    const Laptop ann = laptop("ann");
    // Never uploaded, so the two views cannot be confused: this laptop has one survey, the team
    // archive two others.
    addSurvey(ann, 3);
    const struct {
        const char* name;
        std::string connection;
        int rows;
        std::string status; // how the line begins
    } cases[] = {
        {"server up", cluster->tlsConnection(kAnn.user, database), 2,
         "2 surveys in the team archive"},
        {"server down", "host=127.0.0.1 port=1 dbname=x user=ann", 0,
         "team archive: server unreachable ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = window(ann, c.connection, kAnn.password);
        const auto* model = w->table->model();
        EXPECT_TRUE(w->thisLaptopButton->isChecked());
        EXPECT_EQ(model->rowCount(), 1) << "this laptop's survey";
        EXPECT_TRUE(w->table->isColumnHidden(ds::SurveyTableModel::Laptop));
        EXPECT_TRUE(w->exportMapButton->isEnabled());

        // The checks that follow run before the event loop has turned again, so they see the
        // window as the click left it: switched over, emptied and still loading.
        QTest::mouseClick(w->teamButton, Qt::LeftButton);
        EXPECT_TRUE(w->showingTeam());
        // The team's numbers are the server's: a map of this laptop's archive by them would
        // show other surveys.
        EXPECT_FALSE(w->exportMapButton->isEnabled());
        EXPECT_EQ(model->rowCount(), 0) << "this laptop's rows are gone at once";
        EXPECT_EQ(w->status->text(), QStringLiteral("Loading the team archive\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->status->text().endsWith(QChar(0x2026)), 30000);
        // A prefix, as the failure goes on with details in brackets that vary.
        EXPECT_EQ(w->status->text().toStdString().rfind(c.status, 0), 0u)
            << w->status->text().toStdString();
        ASSERT_EQ(model->rowCount(), c.rows);
        EXPECT_TRUE(w->table->isColumnHidden(ds::SurveyTableModel::TeamArchive));
        EXPECT_FALSE(w->table->isColumnHidden(ds::SurveyTableModel::Laptop));
        EXPECT_FALSE(w->table->isColumnHidden(ds::SurveyTableModel::Uploaded));
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto customer =
                model->index(row, ds::SurveyTableModel::Customer).data().toString().toStdString();
            // Tooltips are markup; their text is what counts.
            const auto cell = [&](int column, int role = Qt::DisplayRole) {
                // Reading the text as HTML and back to plain text drops the markup, so the same
                // helper serves plain cells and tooltips.
                return QTextDocumentFragment::fromHtml(
                           model->index(row, column).data(role).toString())
                    .toPlainText()
                    .toStdString();
            };
            // The row is compared with what the server itself says about that customer, with the
            // line feed that ends a row of serverSql(). The upload time comes from the tooltip,
            // which holds it in full as UTC.
            EXPECT_EQ(cell(ds::SurveyTableModel::Number) + "|" +
                          cell(ds::SurveyTableModel::Laptop) + "|" +
                          cell(ds::SurveyTableModel::Uploaded, Qt::ToolTipRole) + "\n",
                      serverSql("SELECT number || '|' || laptop || '|' || to_char(uploaded AT "
                                "TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') FROM "
                                "surveys WHERE customer = '" +
                                customer + "'"))
                << customer;
            // All the "laptops" of these tests run on one machine, so even ben's surveys bear the
            // name this process sees.
            EXPECT_EQ(cell(ds::SurveyTableModel::Laptop), ds::laptopName());
        }

        QTest::mouseClick(w->thisLaptopButton, Qt::LeftButton);
        EXPECT_FALSE(w->showingTeam());
        // Switching back must bring this laptop's row again after a failed listing too, when the
        // table was empty.
        EXPECT_EQ(model->rowCount(), 1);
        EXPECT_TRUE(w->exportMapButton->isEnabled());
        EXPECT_TRUE(w->table->isColumnHidden(ds::SurveyTableModel::Uploaded));
    }
}

// Opening another laptop's survey from the team view fetches it into this laptop's archive, and
// the report opened is the one the other laptop made.
// The server's numbers outgrow this laptop's: the number column, fitted to this laptop's one-digit
// numbers, widens to show every team number whole.
TEST_F(TeamViewTest, TheTeamsLongNumbersAreShownWhole) {
    // Moves the server's counter on, so the next survey gets a number of nine digits without any
    // having to be inserted before it.
    serverSql("ALTER TABLE surveys ALTER COLUMN number RESTART WITH 123456789");
    const Laptop ben = laptop("ben");
    addSurvey(ben, 1);
    ASSERT_EQ(archiveTool(ben, kBen, {"sync"}).exitCode, 0);
    const Laptop ann = laptop("ann");
    addSurvey(ann, 2);
    const auto w = window(ann, kAnn);
    // Measured before the switch, while the column is still fitted to this laptop's own short
    // number.
    const int laptopWidth = w->table->columnWidth(ds::SurveyTableModel::Number);
    showTeam(*w);
    const auto* model = w->table->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex number = model->index(0, ds::SurveyTableModel::Number);
    ASSERT_EQ(number.data().toString(), QStringLiteral("123456789"));
    EXPECT_GT(w->table->columnWidth(ds::SurveyTableModel::Number), laptopWidth);
    // QTableView declares sizeHintForColumn as protected, while its base class has it public; the
    // call therefore goes through a pointer to the base.
    const QAbstractItemView* view = w->table;
    EXPECT_GE(w->table->columnWidth(ds::SurveyTableModel::Number),
              view->sizeHintForColumn(ds::SurveyTableModel::Number));
}

TEST_F(TeamViewTest, OpeningATeamSurveyFetchesItIntoThisLaptopsArchive) {
    const Laptop ben = laptop("ben");
    const auto benId = addSurvey(ben, 1);
    ASSERT_EQ(archiveTool(ben, kBen, {"sync"}).exitCode, 0);
    const Laptop ann = laptop("ann");
    addSurvey(ann, 2);
    const auto w = window(ann, kAnn);
    showTeam(*w);
    ASSERT_EQ(w->table->model()->rowCount(), 1) << "only ben's survey went up";
    // Selects the row; the buttons act on the selected survey.
    clickRow(*w, QStringLiteral("Customer 1"));
    QTest::mouseClick(w->openReportButton, Qt::LeftButton);
    // The fetch runs beside the event loop, so the report is opened some time after the click has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), std::size_t{1}, 30000);
    // The copy has an id of its own on ann's laptop, so it is looked up by the UUID, which both
    // laptops share.
    const auto fetched = ds::SurveyArchive(ann.archiveDir, ds::ArchiveOpening::ExistingOnly)
                             .findUuid(local(ben).front().uuid);
    ASSERT_TRUE(fetched.has_value());
    const auto pdf =
        ds::SurveyArchive(ann.archiveDir, ds::ArchiveOpening::ExistingOnly).surveyFolder(*fetched) /
        "profile.pdf";
    EXPECT_EQ(opener.opened.front(), pdf.string());
    EXPECT_EQ(sha256(readFile(pdf)),
              sha256(readFile(ds::SurveyArchive(ben.archiveDir, ds::ArchiveOpening::ExistingOnly)
                                  .surveyFolder(benId) /
                              "profile.pdf")));
    EXPECT_EQ(w->status->text(), QStringLiteral("Opened the report of survey %1").arg(*fetched));

    // Opened again, it is this laptop's copy: the server is not asked (it is down by then).
    settings.teamArchive = "host=127.0.0.1 port=1 dbname=x user=ann";
    // No waiting after this click: the report must be open by the time it returns, which works
    // only if it comes from the local copy. The number of local surveys below shows that no second
    // copy was made.
    QTest::mouseClick(w->openReportButton, Qt::LeftButton);
    EXPECT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(local(ann).size(), 2u);
}

// Deleting in the team view deletes from the server, and only for the administrator; a
// surveyor is told why not, and nothing goes.
TEST_F(TeamViewTest, DeletingFromTheTeamViewNeedsTheAdministrator) {
    // The surveyor comes first, since the administrator really removes the survey both cases click
    // on.
    const struct {
        const char* name;
        Login who;
        std::string status; // {} for the survey's number
        int left;
    } cases[] = {
        {"surveyor", kAnn,
         "team archive: permission denied (deleting a team survey needs the administrator role "
         "(depthsurvey_administrator); this login may not delete)",
         2},
        {"administrator", kOffice, "Team survey {} deleted from the team archive", 1},
    };
    const Laptop ann = laptop("ann");
    addSurvey(ann, 1);
    addSurvey(ann, 2);
    ASSERT_EQ(archiveTool(ann, kAnn, {"sync"}).exitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = window(ann, c.who);
        showTeam(*w);
        const qint64 number = clickRow(*w, QStringLiteral("Customer 1"));
        std::string asked;
        auto* poll = new QTimer;
        // The question is a modal box with an event loop of its own, so the click on Delete does
        // not return until it is answered. The answer therefore has to come from a timer set going
        // beforehand.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                // Copied before the click, which closes the box.
                asked = box->text().toStdString();
                box->button(QMessageBox::Yes)->click();
            }
        });
        poll->start(20);
        QTest::mouseClick(w->deleteButton, Qt::LeftButton);
        // The question must name the server's number as shown in the row, together with the
        // customer, so the operator can see which survey would go.
        EXPECT_EQ(asked.rfind("Delete team survey " + std::to_string(number) + " (Customer 1, ", 0),
                  0u)
            << asked;
        QTRY_VERIFY_WITH_TIMEOUT(!w->status->text().endsWith(QChar(0x2026)), 30000);
        std::string expected = c.status;
        // The number is known only at run time: for number 1 the expected line becomes "Team
        // survey 1 deleted from the team archive". The surveyor's line has no placeholder and
        // stays as it is.
        if (const auto at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, std::to_string(number));
        EXPECT_EQ(w->status->text().toStdString(), expected);
        EXPECT_EQ(serverCount(), c.left);
        // The table has to follow the server: one row less after the deletion, unchanged after the
        // refusal.
        EXPECT_EQ(w->table->model()->rowCount(), c.left);
        EXPECT_EQ(local(ann).size(), 2u) << "this laptop's copies stay";
    }
}

// An archive made before the team archive: every survey gets a UUID of its own and waits.
TEST(LocalArchive, SurveysOfAnOlderArchiveGetAUuidEachAndWait) {
    ds::test::TempDir dir;
    const fs::path folder = dir.path() / "archive";
    fs::create_directories(folder / "surveys");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "surveys.sqlite").c_str(), &db), SQLITE_OK);
    // Runs only the first migration step, which leaves a database as the oldest version made it,
    // without the columns added since.
    for (const char* statement : ds::archiveMigrations()[0])
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    // The values are given by position, so they have to match the columns of the first version in
    // number and order. One sqlite3_exec call runs both statements.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO surveys VALUES (1, 't', '', '', '', '', '', '', '', '',"
                           " 'c', 's', 'p', '1', '2', '', '', '', '', 0, 0, 0, 0, 0, '', NULL, '');"
                           "INSERT INTO surveys VALUES (2, 't', '', '', '', '', '', '', '', '',"
                           " 'c', 's', 'p', '1', '2', '', '', '', '', 0, 0, 0, 0, 0, '', NULL, '')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Opening the archive is what brings it up to date; nothing else in the test asks for the
    // migration.
    ds::SurveyArchive archive(folder, ds::ArchiveOpening::ExistingOnly);
    const auto surveys = archive.list();
    ASSERT_EQ(surveys.size(), 2u);
    EXPECT_TRUE(ds::isSurveyUuid(surveys[0].uuid)) << surveys[0].uuid;
    EXPECT_TRUE(ds::isSurveyUuid(surveys[1].uuid)) << surveys[1].uuid;
    EXPECT_NE(surveys[0].uuid, surveys[1].uuid);
    // After 8 digits, a hyphen, 4 digits and another hyphen, index 14 is the UUID's version digit;
    // 4 stands for a random one.
    EXPECT_EQ(surveys[0].uuid[14], '4');
    // The old surveys keep their ids 1 and 2 and wait in that order, so existing references to
    // them still hold.
    EXPECT_EQ(archive.waiting(), (std::vector<std::int64_t>{1, 2}));
}

} // namespace

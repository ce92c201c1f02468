// What a scan does when the working folder is full, turns read-only or has a folder where a
// working file belongs: depthsurvey-scan (and the window's start-up) run as child processes with
// a preloaded library that makes the folder misbehave after a given number of bytes.
#include "core/StagedFiles.h"
#include "peers/UnitSimulator.h"
#include "support/ScanEnvironment.h"
#include "support/TempDir.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;
using ds::test::folderListing;
using ds::test::readFile;
using ds::test::writeFile;

const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const QString kWindow = QStringLiteral(DS_BINARY_DIR "/src/ui/depthsurvey");
const char* const kOutputs[] = {"Figure_1.png", "Figure_2.png", "Figure_3.png", "Figure_4.png",
                                "profile.pdf"};
const std::string kHeader = "horizontal,vertical,Res,Latitude,Longitude\r\n";

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    std::string err;
};

// A fault of the folder: the shim's mode, the bytes it lets through first, a name whose rename
// fails, the start of a name whose close reports a full disk, the renames into the folder it
// lets through first.
struct Fault {
    std::string mode;
    long long after = 0;
    std::string rename;
    std::string close;
    long long afterRenames = 0;
};

Fault full(long long after = 0) {
    return {"full", after, "", ""};
}
Fault readOnly(long long after = 0, long long afterRenames = 0) {
    return {"readonly", after, "", "", afterRenames};
}
Fault renameFails(const std::string& name) {
    return {"", 0, name, ""};
}
Fault closeFails(const std::string& name) {
    return {"", 0, "", name};
}

class FileFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::canonical(dir.path()) / "work";
        fs::create_directory(folder);
        unitAddress = unit.start();
        ASSERT_FALSE(unitAddress.isEmpty()) << unit.banner();
    }

    Outcome run(const QString& program, const Fault& fault, int timeoutMs = 120000) {
        QProcess process;
        auto env = ds::test::scanEnvironment(dir.path(), unitAddress);
        if (!fault.mode.empty() || !fault.rename.empty() || !fault.close.empty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DS_FAULT_SHIM));
            env.insert(QStringLiteral("DS_FAULT_DIR"), QString::fromStdString(folder.string()));
            env.insert(QStringLiteral("DS_FAULT_MODE"), QString::fromStdString(fault.mode));
            env.insert(QStringLiteral("DS_FAULT_AFTER"), QString::number(fault.after));
            env.insert(QStringLiteral("DS_FAULT_RENAME"), QString::fromStdString(fault.rename));
            env.insert(QStringLiteral("DS_FAULT_CLOSE"), QString::fromStdString(fault.close));
            env.insert(QStringLiteral("DS_FAULT_AFTER_RENAMES"),
                       QString::number(fault.afterRenames));
            // A sanitizer runtime linked into the program would insist on coming first.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(folder.string()));
        process.start(program, program == kScan ? kArguments : QStringList{});
        Outcome result;
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitCode();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }

    // A complete scan whose outputs the faulty runs must leave as they are.
    std::map<std::string, std::string> goodScan() {
        const auto good = run(kScan, {});
        EXPECT_EQ(good.exitCode, 0) << good.err;
        std::map<std::string, std::string> outputs;
        if (good.exitCode != 0)
            return outputs;
        for (const char* name : kOutputs)
            outputs[name] = readFile(folder / name);
        return outputs;
    }

    void expectOutputs(const std::map<std::string, std::string>& earlier) {
        for (const char* name : kOutputs)
            EXPECT_EQ(readFile(folder / name), earlier.at(name)) << name << " changed";
    }

    const QStringList kArguments = {"--sensor-range", "60", "--depth-range", "300", "--seed", "7"};
    ds::test::TempDir dir;
    fs::path folder;
    ds::test::UnitSimulator unit;
    QString unitAddress;
};

TEST_F(FileFaultTest, StartUpInAFolderThatTakesNothing) {
    const auto earlier = goodScan();
    ASSERT_FALSE(earlier.empty());
    const auto listing = folderListing(folder);
    struct Case {
        const char* what;
        QString program;
        Fault fault;
        std::string message;
    };
    const Case cases[] = {
        {"full, headless", kScan, full(),
         "depthsurvey-scan: result.csv could not be written (No space left on device)\n"},
        {"full, window", kWindow, full(),
         "depthsurvey: result.csv could not be written (No space left on device)\n"},
        {"read-only, headless", kScan, readOnly(),
         "depthsurvey-scan: result.csv could not be created in the working folder (Read-only "
         "file system)\n"},
        {"read-only, window", kWindow, readOnly(),
         "depthsurvey: result.csv could not be created in the working folder (Read-only file "
         "system)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window would stay open had its start-up passed: a bounded wait tells.
        const auto result = run(c.program, c.fault, 30000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.message);
        expectOutputs(earlier);
        EXPECT_EQ(folderListing(folder), listing);
    }

    // A read-only folder that has never had a scan: no lock file can be made there either, and
    // nothing need be locked where nothing can be written.
    fs::remove(folder / ".depthsurvey.lock");
    for (const QString& program : {kScan, kWindow}) {
        const auto result = run(program, readOnly(), 30000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  std::string(program == kWindow ? "depthsurvey: " : "depthsurvey-scan: ") +
                      "result.csv could not be created in the working folder "
                      "(Read-only file system)\n");
        EXPECT_FALSE(fs::exists(folder / ".depthsurvey.lock"));
        expectOutputs(earlier);
    }

    // A folder where result.csv belongs.
    fs::remove(folder / "result.csv");
    fs::create_directory(folder / "result.csv");
    for (const QString& program : {kScan, kWindow}) {
        const auto result = run(program, {}, 30000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  std::string(program == kWindow ? "depthsurvey: " : "depthsurvey-scan: ") +
                      "result.csv could not be created in the working folder (Is a "
                      "directory)\n");
        expectOutputs(earlier);
    }
}

TEST_F(FileFaultTest, EachStepOfAScanOnAFullOrReadOnlyDisk) {
    const auto earlier = goodScan();
    ASSERT_FALSE(earlier.empty());
    // Same seed, same table and figures: their sizes say where each step's bytes begin.
    const long long table = static_cast<long long>(fs::file_size(folder / "result.csv"));
    const long long header = static_cast<long long>(kHeader.size());
    long long figures[5] = {};
    for (int n = 1; n <= 4; ++n)
        figures[n] = static_cast<long long>(
            fs::file_size(folder / ("Figure_" + std::to_string(n) + ".png")));
    const long long report = static_cast<long long>(fs::file_size(folder / "profile.pdf"));
    // Start-up writes the header, the scan writes it again, then its rows, figures and report.
    const long long scanStart = header;
    const long long rows = 2 * header;
    const long long figureStart = header + table;
    const long long reportStart = figureStart + figures[1] + figures[2] + figures[3] + figures[4];
    const auto listing = folderListing(folder);

    struct Case {
        const char* what;
        Fault fault;
        std::string message;
    };
    const Case cases[] = {
        {"full at the scan's new table", full(scanStart + 10),
         "result.csv could not be written (No space left on device)"},
        {"full while the rows are written", full(rows + (table - header) / 2),
         "result.csv could not be written (No space left on device)"},
        {"full in Figure_1.png", full(figureStart + figures[1] / 2),
         "Figures not drawn: cannot write Figure_1.png (No space left on device)"},
        {"full in Figure_3.png", full(figureStart + figures[1] + figures[2] + figures[3] / 2),
         "Figures not drawn: cannot write Figure_3.png (No space left on device)"},
        {"full in the report", full(reportStart + report / 2),
         "Report not written: cannot write profile.pdf: No space left on device"},
        // Once start-up has put its table in place.
        {"read-only at the scan's new table", readOnly(scanStart, 1),
         "result.csv could not be created in the working folder (Read-only file system)"},
        {"read-only at the figures", readOnly(figureStart),
         "Figures not drawn: cannot write Figure_1.png (Read-only file system)"},
        {"the report cannot be put in place", renameFails("profile.pdf"),
         "Report not written: cannot write profile.pdf: Input/output error"},
        {"a figure cannot be put in place", renameFails("Figure_2.png"),
         "Figures not drawn: cannot write Figure_2.png (Input/output error)"},
        // A write error the file system keeps back until the file is closed.
        {"full at the close of the table", closeFails("result.csv"),
         "result.csv could not be written (No space left on device)"},
        {"full at the close of Figure_4.png", closeFails("Figure_4.png"),
         "Figures not drawn: cannot write Figure_4.png (No space left on device)"},
        {"full at the close of the report", closeFails("profile.pdf"),
         "Report not written: cannot write profile.pdf: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(kScan, c.fault);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "depthsurvey-scan: " + c.message + "\n");
        expectOutputs(earlier);
        EXPECT_EQ(folderListing(folder), listing) << "nothing temporary is left behind";
        const auto csv = readFile(folder / "result.csv");
        EXPECT_EQ(csv.substr(0, std::min(csv.size(), kHeader.size())),
                  kHeader.substr(0, std::min(csv.size(), kHeader.size())));
    }
}

TEST_F(FileFaultTest, AFolderInTheWayOfAnOutput) {
    const auto earlier = goodScan();
    ASSERT_FALSE(earlier.empty());
    for (const char* blocked : kOutputs) {
        SCOPED_TRACE(blocked);
        fs::rename(folder / blocked, dir.path() / "aside");
        fs::create_directory(folder / blocked);
        const auto listing = folderListing(folder);
        const auto result = run(kScan, {});
        EXPECT_EQ(result.exitCode, 1);
        const std::string name = blocked;
        EXPECT_EQ(
            result.err,
            "depthsurvey-scan: " +
                std::string(
                    name == "profile.pdf"
                        ? "Report not written: cannot write profile.pdf: a folder of that name is "
                          "in the way\n"
                        : "Figures not drawn: cannot write " + name +
                              " (a folder of that name is in the way)\n"));
        EXPECT_EQ(folderListing(folder), listing);
        fs::remove(folder / blocked);
        fs::rename(dir.path() / "aside", folder / blocked);
        expectOutputs(earlier);
        EXPECT_EQ(readFile(folder / "result.csv").substr(0, kHeader.size()), kHeader);
    }
}

// A scan killed part-way leaves its hidden staging folder behind: the next start-up of either
// program removes it, but never the one another instance is writing, nor what a link leads to,
// and a folder it must leave is a note on stderr, not a reason not to start.
TEST_F(FileFaultTest, StartUpSweepsWhatAKilledScanLeftBehind) {
    const auto elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile(elsewhere / "profile.pdf", "not ours");
    for (const QString& program : {kScan, kWindow}) {
        SCOPED_TRACE(program.toStdString());
        const auto killed = folder / ".depthsurvey-staged-Kill01";
        fs::create_directory(killed);
        writeFile(killed / "Figure_1.png", "half");
        const auto link = folder / ".depthsurvey-staged-Link01";
        fs::create_directory_symlink(elsewhere, link);
        const auto odd = folder / ".depthsurvey-staged-Odd001";
        fs::create_directories(odd / "sub");
        // A scan of another instance in the same folder, live while the program starts.
        ds::StagedFiles live(folder);
        writeFile(live.stage("Figure_2.png"), "live");
        // The window would stay open: a folder where result.csv belongs ends its start-up
        // right after the sweep.
        if (program == kWindow)
            fs::create_directory(folder / "result.csv");

        const auto result = run(program, {}, 60000);
        const std::string name = program == kWindow ? "depthsurvey" : "depthsurvey-scan";
        const std::string note = name + ": stale staging folder .depthsurvey-staged-Odd001 left "
                                        "in place: it holds sub, which this program does not "
                                        "make there\n";
        if (program == kWindow) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, note + "depthsurvey: result.csv could not be created in the "
                                         "working folder (Is a directory)\n");
        } else {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.err, note);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(killed)));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(readFile(elsewhere / "profile.pdf"), "not ours");
        EXPECT_TRUE(fs::is_directory(odd / "sub"));
        live.commit();
        EXPECT_EQ(readFile(folder / "Figure_2.png"), "live");

        fs::remove(link);
        fs::remove_all(odd);
        fs::remove_all(folder / "result.csv");
    }
}

} // namespace

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
#include "fs/linux_runtime_folders.h"

namespace {

// True when process `pid` holds a flock on `path`, as the kernel's lock table
// says: read, not probed, so that the test never takes the lock itself.
bool holdsLock(qint64 pid, const QString& path) {
    struct stat info {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 ||
        !locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray inode = ':' + QByteArray::number(static_cast<quint64>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4] == QByteArray::number(pid) &&
            fields[5].endsWith(inode)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// True when process `pid` holds the lock file in every run-time folder of this user.
bool holdsInstanceLock(qint64 pid) {
    const std::vector<std::string> folders = halvaro::fs::privateRuntimeFolders();
    return !folders.empty() &&
           std::all_of(folders.begin(), folders.end(), [pid](const std::string& folder) {
               return holdsLock(
                   pid, QString::fromStdString(folder + "/" + halvaro::app::kInstanceLockName));
           });
}

// Starts the real program twice: the second start ends at once with exit
// code 0, the first goes on; also when the two see different environments.
// Its locks lie in a run-time folder of the test's own, so that a copy of the
// program the user has open neither stops nor meets the test's.
class InstanceLockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_ownRuntime.isValid());
        qputenv(halvaro::fs::kTestRuntimeFolderVariable, m_ownRuntime.path().toUtf8());
    }

    void secondStartEndsSilently() {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString program = QStringLiteral(HALVARO_BINARY_DIR "/src/app/halvaro");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsInstanceLock(first.processId()), 20000);

        // As from sudo -u, cron or su: no runtime folder named, another temporary folder.
        QTemporaryDir otherTemporary;
        QProcessEnvironment bare = environment;
        bare.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        bare.insert(QStringLiteral("TMPDIR"), otherTemporary.path());
        for (const QProcessEnvironment& seen : {environment, bare}) {
            QProcess second;
            second.setProcessEnvironment(seen);
            second.start(program);
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(second.readAllStandardOutput().isEmpty());
        }
        QCOMPARE(first.state(), QProcess::Running);

        // Once the first has ended, a new start holds the lock again.
        first.kill();
        QVERIFY(first.waitForFinished(20000));
        QProcess third;
        third.setProcessEnvironment(bare);
        third.start(program);
        QVERIFY(third.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsInstanceLock(third.processId()), 20000);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished(20000));
    }

private:
    QTemporaryDir m_ownRuntime;
};

QTEST_MAIN(InstanceLockTest)
#include "instance_lock_test.moc"

#pragma once

// What the window tests share: dialogs answered by the test, a program folder of
// the test's own and the window built on the platform's real objects, but for a
// clock the test moves.

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "fs/linux_runtime_folders.h"
#include "run/random_source.h"
#include "settings/job_place.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"
#include "support/scripted_format_host.h"

namespace halvaro::test {

// Dialogs that take their answers from queues the test fills; a dialog the
// test did not expect answers as cancelled. Every message is recorded.
class ScriptedDialogs : public app::Dialogs {
public:
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<QString>> folders;
    QStringList messages;
    QStringList questions;
    std::deque<bool> answers;
    QStringList prompts;
    QStringList folderTitles;
    QStringList initFolders;

    std::optional<QString> enterText(const QString& caption, const QString& prompt,
                                     const QString&) override {
        prompts << caption + QStringLiteral(" | ") + prompt;
        return take(texts);
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& initFolder, bool,
                                        bool) override {
        folderTitles << title;
        initFolders << initFolder;
        return take(folders);
    }
    void showMessage(const QString& text) override { messages << text; }
    // Answers from `answers`, "Nein" when it is empty; every question is recorded.
    bool askYesNo(const QString& text) override {
        questions << text;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    run::FailedCopyChoice askRetrySkipCancel(const QString& text) override {
        messages << text;
        return run::FailedCopyChoice::Skip;
    }

private:
    static std::optional<QString> take(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        // No local std::optional<QString>: GCC 12 at -O2 warns it may be uninitialised.
        const bool answered = queue.front().has_value();
        QString text = answered ? std::move(*queue.front()) : QString();
        queue.pop_front();
        return answered ? std::optional<QString>(std::move(text)) : std::nullopt;
    }
};

// The window on real platform objects and a standing clock, its settings file in a
// folder of its own.
class WindowFixture {
public:
    WindowFixture()
        : fileSystem((useTestFolders(), fs::makePlatformFileSystem())),
          collator(fs::makePlatformCollator()),
          clock(std::make_unique<FakeClock>()),
          random(run::makeSystemRandomSource()),
          form(std::make_unique<app::TForm1>(app::FormServices{
              *fileSystem, *collator, *clock, *random, dialogs, formatHost, jobPlace()})) {
        // A millisecond a reading: the window shows its progress, and takes its
        // events, about once in 40 readings, at the display's pace.
        clock->monotonicStep = 1'000'000;
    }

    // The job's state stays in the test's folders, also the one the window
    // reads at its start, and its locks never meet those of a copy of the
    // program the user has open.
    void useTestFolders() const {
        qputenv("XDG_STATE_HOME", stateDir.path().toUtf8());
        qputenv(fs::kTestRuntimeFolderVariable, runtimeDir.path().toUtf8());
    }

    // The program folder with its trailing separator.
    std::string programFolder() const { return programDir.path().toStdString() + "/"; }

    // The job of the window: a portable copy in the program folder.
    settings::JobPlace jobPlace() const { return {programFolder() + "setup.qvs", programFolder()}; }

    // The widget of `name` in the window.
    template <typename Widget = QWidget>
    Widget* find(const QString& name) const {
        auto* widget = form->findChild<Widget*>(name);
        if (widget == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return widget;
    }

    // Where the window's layout shows: the part of its scroll area in sight.
    QRect shownPart() const {
        const auto* view = form->findChild<QScrollArea*>();
        if (view == nullptr) qFatal("the window's layout is not in a scroll area");
        return {view->viewport()->mapTo(form.get(), QPoint(0, 0)), view->viewport()->size()};
    }

    void click(const QString& name, Qt::MouseButton button = Qt::LeftButton) const {
        QTest::mouseClick(find(name), button);
    }

    // Sets up a job as the user does: `source` with subfolders, masks "*.txt",
    // target `target`, no date folder.
    void prepareJob(const QString& source, const QString& target) {
        dialogs.texts = {source, QStringLiteral("*.txt"), target};
        click(QStringLiteral("RahmenPanel10"), Qt::RightButton);
        click(QStringLiteral("RahmenPanel5"));
        click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        find<QCheckBox>(QStringLiteral("CheckBox_TimeFolder"))->setChecked(false);
    }

    QTemporaryDir programDir;
    QTemporaryDir stateDir;
    QTemporaryDir runtimeDir;
    ScriptedDialogs dialogs;
    ScriptedFormatHost formatHost;
    std::unique_ptr<fs::FileSystem> fileSystem;
    std::unique_ptr<fs::Collator> collator;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<run::RandomSource> random;
    std::unique_ptr<app::TForm1> form;
};

}  // namespace halvaro::test

#pragma once

#include <QApplication>
#include <memory>
#include <string>

#include "app/Form1.h"
#include "settings/QtSettingsStore.h"
#include "tests/app/QtApp.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace vellumar::test {

// A loaded Form1 on a settings file and program folder of its own, with no
// outside effects: for tests of what the window looks like and how it is
// reached, not of what its handlers do.
class LoadedWindow {
  public:
    LoadedWindow() {
        EnsureApplication();
        const std::string desktop = m_dir.MakeDir("Desktop");
        m_form = std::make_unique<Form1>(Form1Services{
            .box = m_box,
            .dialogs = m_dialogs,
            .settings = m_store,
            .title = m_title,
            .programFolder = m_dir.MakeDir("program"),
            .random = [] { return 0.5; },
            .desktopFolder = [desktop] { return desktop; },
            .homeFolder = [desktop] { return desktop; },
            .openUrl = [](const std::string&) {},
            .cursorScreenY = [] { return 0; },
            .exitProcess = [](int) {},
        });
        m_form->Form_Load();
    }

    Form1& Form() { return *m_form; }
    FakeMessageBox& Box() { return m_box; }
    const TempDir& Dir() const { return m_dir; }

  private:
    TempDir m_dir;
    QtSettingsStore m_store{m_dir / "Korvane.ini"};
    FakeMessageBox m_box;
    ScriptedDialogs m_dialogs;
    ApplicationTitle m_title{"vellumar"};
    std::unique_ptr<Form1> m_form;
};

}  // namespace vellumar::test

/*
 * Drives the memory view through the UI test driver. The first test opens the view, waits for its
 * window and checks that it runs on another thread with no owner. It then presses buttons and
 * sends commands, reads back the size, status, scale and processor texts, and closes the view. A
 * second test checks which libraries get the full template.
 */
#include <gtest/gtest.h>

#include <string>

#include "WEQ40.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "platform/ui_gdi.h"
#include "utility/memory_view.h"

namespace {

namespace ui = plat::uitest;

TEST(MemoryView, RunsOnItsOwnThreadAndHoldsATestBlock) {
    ui::ScopedUi scoped;
    ASSERT_EQ(WEQ_ViewMemory(), 1);
    HWND view = nullptr;
    // The view is created on its own thread, so the test polls until the window exists and is
    // visible.
    ASSERT_TRUE(ui::WaitUntil([&] {
        view = ui::FindWindow(nullptr, "Process Memory View");
        return view != nullptr && plat::IsWindowVisible(view);
    }));
    EXPECT_NE(plat::GetWindowThreadProcessId(view, nullptr), plat::GetCurrentUiThreadId());
    EXPECT_EQ(plat::GetParent(view), nullptr);
    EXPECT_EQ(ui::ControlText(view, weq::kMemorySizeId), "2048");
    EXPECT_EQ(ui::WindowIcon(view, plat::ICON_SMALL), plat::IDI_EXCLAMATION);

    ASSERT_TRUE(ui::PressButton(view, weq::kMemoryUpdateId));
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::ControlText(view, weq::kMemoryStatusId).empty(); }));
    EXPECT_NE(ui::ControlText(view, weq::kMemoryStatusId).find("objects,"), std::string::npos)
        << ui::ControlText(view, weq::kMemoryStatusId);
    // "1024 GB" comes from the 2^40 bytes the strip stands for.
    EXPECT_EQ(ui::ControlText(view, weq::kMemoryScaleId), "1024 GB");
    EXPECT_EQ(ui::ControlText(view, weq::kMemoryProcessorId), "processor : x64 (AMD or Intel)");

    // Alloc holds what it got and writes it back; a second Alloc replaces the
    // block. The commands are sent, so each is handled before the next.
    auto command = [&](int id) { plat::SendMessage(view, plat::WM_COMMAND, static_cast<WPARAM>(id), 0); };
    // Free and Update leave the edit as typed, Alloc writes back the size it got, and "junk"
    // parses as 0.
    struct Case {
        const char *typed;
        int id;
        const char *shown;
    } cases[] = {{"3", weq::kMemoryAllocId, "3"},  {"1", weq::kMemoryAllocId, "1"},
                 {"5", weq::kMemoryFreeId, "5"},   {"junk", weq::kMemoryAllocId, "0"},
                 {"2", weq::kMemoryAllocId, "2"}, {"7", weq::kMemoryUpdateId, "7"}};
    for (const Case &c : cases) {
        plat::SetDlgItemText(view, weq::kMemorySizeId, c.typed);
        command(c.id);
        EXPECT_EQ(ui::ControlText(view, weq::kMemorySizeId), c.shown) << c.typed;
    }
    // Commands with a notification code are not button presses.
    plat::SetDlgItemText(view, weq::kMemorySizeId, "junk");
    // Notification code 1 in the high word makes the handler ignore the command, so "junk" is not
    // replaced by "0".
    plat::SendMessage(view, plat::WM_COMMAND, plat::MAKEWPARAM(weq::kMemoryAllocId, 1), 0);
    EXPECT_EQ(ui::ControlText(view, weq::kMemorySizeId), "junk");
    // Closing goes through the system Close command, which the view turns into IDCANCEL.
    ASSERT_TRUE(ui::PressClose(view));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsClosed(view); }));
}

TEST(MemoryView, HostLibraryTemplateHasNoDetails) {
    EXPECT_FALSE(weq::MemoryViewHasDetails(weq::Library::KVRDIS40));
    EXPECT_TRUE(weq::MemoryViewHasDetails(weq::Library::WEQ40));
    EXPECT_TRUE(weq::MemoryViewHasDetails(weq::Library::KVRLIB40));
}

}  // namespace

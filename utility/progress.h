// The progress protocol of every long operation. The operation runs as a
// WeqModalCallBack under WEQ_OpenModal (on a worker thread, the calling thread
// running the dialog) or reports from the caller's own thread under WEQ_Open;
// it reports through WEQ_Message, WEQ_ProcessBar, WEQ_MessageBar and
// WEQ_DummyMessage (all declared in WEQ40.h), which return 0 once Cancel was
// pressed, and then stops. Each library's copy of the toolkit has its own dialog.
#pragma once

#include "platform/win_types.h"
#include "utility/profile.h"

namespace weq {

// Controls and commands of the progress dialog and of the Ex progress window.
inline constexpr int kProgressTextId = 1012;
inline constexpr int kProgressBarId = 1013;
inline constexpr int kHiddenButtonId = 1001;
inline constexpr int kProgressCancelId = 1002;
inline constexpr int kStartCommand = 1008;
inline constexpr int kEndCommand = 1009;
// How long the dialog waits for its worker after the end command.
inline constexpr DWORD kWorkerWaitMs = 5000;

// The caption and Cancel setting a library's modal dialog really uses: the
// network builder always shows its own caption with Cancel, the host library
// always shows Cancel, the others take what they are given.
struct ModalOptions {
    const char *caption;
    int32_t with_cancel;
};
ModalOptions ModalOptionsFor(Library library, const char *caption, int32_t with_cancel);

// True when the user's country setting asks for the Japanese texts.
bool JapaneseTexts();

// The layout unit of a progress window in pixels (default GUI font height plus
// external leading plus 2.5 dialog frames).
int ProgressUnit(HWND window);

// Places the text, bar and Cancel of a progress window of client width `width`
// and draws its sunken text panel.
void LayoutProgressControls(HWND window, int unit, int width, bool with_cancel);
void PaintProgressPanel(HWND window, int unit, bool with_cancel);

// Moves the progress bar; 0 once Cancel was pressed.
int32_t ProcessBar(float fPos);

// 1 while the progress dialog is open.
int32_t IsProgressOpen();

// Closes a progress dialog opened by WEQ_Open.
void CloseProgress();

// Runs the callback on a worker under the modal progress dialog; the dialog's result.
int32_t OpenModal(HWND hWnd, const char *lpszCaption, int32_t bCancel, WeqModalCallBack lpCallBack,
                      void *lpData, char *lpBuffer);

// Shows the text in the progress dialog; 0 once Cancel was pressed.
int32_t ProgressMessage(const char *lpszText);

// Opens the progress dialog of the caller's own thread; 1, or 0.
int32_t OpenProgress(HWND hWnd, const char *lpszCaption, int32_t bCancel);

}  // namespace weq

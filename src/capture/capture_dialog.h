#pragma once

// Starting a capture: the dialog 记录对话框 asks for the file, the form and
// whether to split, and then, for a file that exists, whether to append to it
// or replace it.

#include <QDialog>
#include <optional>

#include "capture/capture_session.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

namespace quorvel {

class CaptureDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens with `last` (the file and form of the last capture) filled in.
  CaptureDialog(const CaptureChoice& last, QWidget* parent = nullptr);

  // The choice as the dialog holds it (append as yet unasked).
  CaptureChoice Choice() const;

  void accept() override;

 private:
  void Browse();

  QLineEdit* path_edit_;
  QRadioButton* shown_button_;
  QRadioButton* raw_button_;
  QComboBox* split_list_;
  QSpinBox* split_size_box_;
};

// The dialog, then the question for an existing file ("追加" or "替换"); the
// choice, or nothing when the user cancels either.
std::optional<CaptureChoice> AskCaptureChoice(const CaptureChoice& last, QWidget* parent);

}  // namespace quorvel

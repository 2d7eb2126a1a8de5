#pragma once

// Why a transfer ended without its file, as kinds; the window gives the
// words (transfer_texts.h).

namespace quorvel {

enum class TransferFailure {
  kNone,
  kCancelled,         // the user cancelled here
  kPeerCancelled,     // the other side sent CAN CAN (or its program ended)
  kNoStart,           // the other side never started (the standard's minute)
  kTimeout,           // no answer in time, at every try of a block
  kRetriesUsedUp,     // a block was refused at every try
  kOutOfSync,         // the sender's block numbers jumped
  kFileUnreadable,    // the file to send could not be read (or opened)
  kEmptyFile,         // XMODEM sends no empty file; nothing to send raw
  kDiskFull,          // the received file could not be written: no room
  kWriteFailed,       // the received file could not be written (another cause)
  kRefused,           // the received file exists and was not to be replaced
  kPortClosed,        // the port closed or was lost
  kProgramFailed,     // the program that ran the transfer (lrzsz) failed
};

// Which side of the transfer this program is: the words for a cancel of the
// other side name it.
enum class TransferRole { kSending, kReceiving };

}  // namespace quorvel

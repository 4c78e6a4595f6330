#pragma once
// Records the application's parts exchange.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One document as the library, the reader and the dialogs exchange it.
struct TKFVRecDocumentProperties {
  QString StrTitle;
  QString StrAuthor;
  QString StrCreator;
  QString StrProducer;
  int IntPageRead = 0;
  int IntNumPage = 0;
  QDateTime DtLastRead;  // invalid when not known
  QString StrFilename;
  int IntIDFile = 0;
  int IntIDCategory = 0;
  QString StrPathFile;
  int IntZoom = 0;
  QString StrPassword;
};

// Library statistics. An invalid DtLastRead stands for "none".
struct TKFVRecSummary {
  int IntTotalPDF = 0;
  int IntPDFFinished = 0;
  int IntPDFInProgress = 0;
  int IntTotalPage = 0;
  int IntPageFinished = 0;
  int IntPageRemaining = 0;
  QString StrPDFLastRead;  // at most 255 characters
  QDateTime DtLastRead;
};

// Connection parameters from the configuration library; values longer than a
// field's maximum are cut, except the database path, which is kept whole.
struct TKFVRecDBConfig {
  static constexpr int MaxHostname = 80;
  static constexpr int MaxProtocol = 40;
  static constexpr int MaxUsername = 60;
  static constexpr int MaxPassword = 80;
  static constexpr int MaxDBProp = 255;

  QString StrHostname;
  QString StrDatabaseName;
  QString StrProtocol;
  QString StrUsername;
  QString StrPassword;
  QString StrDBProp1;  // kept, not used further
  QString StrDBProp2;  // kept, not used further
};

// The 8-byte settings record; also the plaintext of the settings file.
struct TKFVRecConfiguration {
  bool BolMaximizedApplication = false;
  bool BolDisabledTruncateData = false;
  bool BolAppAsDefaultApplication = false;
  bool BolShowCommandOnPopupMenu = false;
  uint16_t WrdMainFormWidth = 0;
  uint16_t WrdMainFormHeight = 0;

  static constexpr int Size = 8;
  static TKFVRecConfiguration Defaults();
  std::array<uint8_t, Size> ToBytes() const;
  static TKFVRecConfiguration FromBytes(const uint8_t *bytes);  // exactly Size bytes

  bool operator==(const TKFVRecConfiguration &) const = default;
};

inline TKFVRecConfiguration TKFVRecConfiguration::Defaults() {
  TKFVRecConfiguration c;
  c.BolMaximizedApplication = true;
  c.BolDisabledTruncateData = false;
  c.BolAppAsDefaultApplication = true;
  c.BolShowCommandOnPopupMenu = false;
  c.WrdMainFormWidth = 800;
  c.WrdMainFormHeight = 600;
  return c;
}

inline std::array<uint8_t, TKFVRecConfiguration::Size> TKFVRecConfiguration::ToBytes() const {
  return {uint8_t(BolMaximizedApplication),   uint8_t(BolDisabledTruncateData), uint8_t(BolAppAsDefaultApplication),
          uint8_t(BolShowCommandOnPopupMenu), uint8_t(WrdMainFormWidth & 0xFF), uint8_t(WrdMainFormWidth >> 8),
          uint8_t(WrdMainFormHeight & 0xFF),  uint8_t(WrdMainFormHeight >> 8)};
}

inline TKFVRecConfiguration TKFVRecConfiguration::FromBytes(const uint8_t *b) {
  TKFVRecConfiguration c;
  c.BolMaximizedApplication = b[0] != 0;
  c.BolDisabledTruncateData = b[1] != 0;
  c.BolAppAsDefaultApplication = b[2] != 0;
  c.BolShowCommandOnPopupMenu = b[3] != 0;
  c.WrdMainFormWidth = uint16_t(b[4] | (b[5] << 8));
  c.WrdMainFormHeight = uint16_t(b[6] | (b[7] << 8));
  return c;
}

#pragma once
// The reader controller: the state of the document being read. For now it holds
// its initial state only; opening, rendering and printing come with the engine.

#include <QObject>
#include <QString>

#include <array>

inline constexpr std::array<int, 12> ZoomPercentages = {200, 180, 150, 120, 100, 90, 80, 70, 60, 50, 40, 30};

class TKFVPDFReader : public QObject {
    Q_OBJECT
public:
    explicit TKFVPDFReader(QObject *parent = nullptr) : QObject(parent) {}

    int PageCount() const { return FPageCount; }
    int CurrentPage() const { return FCurrentPage; }
    int CurrentZoomIndex() const { return FCurrentZoomIndex; }
    int CurrentDocID() const { return FCurrentDocID; }
    QString Filename() const { return FFilename; }
    bool StillRender() const { return FStillRender; }
    bool Loaded() const { return FLoaded; }
    bool BoolSavePassword() const { return FBoolSavePassword; }

private:
    int FPageCount = 0;
    int FCurrentDocID = 0;
    int FCurrentPage = 1;
    int FCurrentZoomIndex = 4;
    QString FFilename;
    QString FPassword;
    QString FAuthor, FTitle, FCreator, FProducer;
    bool FStillRender = false;
    bool FLoaded = false;
    bool FBoolSavePassword = true;
};

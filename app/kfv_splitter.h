#pragma once
// A splitter whose handles can be held hidden. QSplitter shows its handles
// again every time it lays itself out; hiding one from outside after that
// makes it lay itself out once more, for ever.

#include <QSplitter>

class KfvSplitter : public QSplitter {
  Q_OBJECT
 public:
  explicit KfvSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

  // False holds handle `index` hidden; true leaves it to the splitter again.
  void SetHandleShown(int index, bool shown);

 protected:
  QSplitterHandle *createHandle() override;
};

#pragma once
// A pair of small arrow buttons beside an edit box: "up" and "down" steps of
// a value the dialog owns. The buttons only report the clicks (held down
// they repeat); the dialog changes its value and shows it again. Position
// and range are kept for the dialog's own reading.

#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    QToolButton* UpButton;
    QToolButton* DownButton;

    void SetRange(int Min, int Max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetPosition(int Value);
    int Position() const { return position_; }

Q_SIGNALS:
    void Up();
    void Down();

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

#pragma once

#include <QMainWindow>

namespace varno {

class Thlokno : public QMainWindow {
    Q_OBJECT
public:
    explicit Thlokno(QWidget* parent = nullptr);
    ~Thlokno() override;
};

extern Thlokno* hlokno;

}  // namespace varno

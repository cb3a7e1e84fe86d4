// The camera settings window.
#pragma once

#include <QWidget>

namespace varno {

class Tkmokno : public QWidget {
    Q_OBJECT
public:
    explicit Tkmokno(QWidget* parent = nullptr);
    ~Tkmokno() override;

protected:
    bool event(QEvent* e) override;
};

extern Tkmokno* kmokno;

// Whether the camera window holds a capture component.
bool CameraConnected();

}  // namespace varno

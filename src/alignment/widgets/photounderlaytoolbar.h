#pragma once

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

// The controls of the "Фото под CAD" toolbar. The pointers do not own: every control belongs to its Qt parent.
struct PhotoUnderlayToolbarControls {
    QToolBar *toolbar = nullptr;
    QToolButton *menuButton = nullptr;
    QAction *choosePhoto = nullptr;
    QMenu *moveMenu = nullptr;
    QMenu *rotationMenu = nullptr;
    QDoubleSpinBox *shiftStep = nullptr;
    QDoubleSpinBox *offsetX = nullptr;
    QDoubleSpinBox *offsetY = nullptr;
    QDoubleSpinBox *rotationStep = nullptr;
    QComboBox *pivot = nullptr; // index = the stored pivot code
    QAction *moveUp = nullptr;
    QAction *moveDown = nullptr;
    QAction *moveLeft = nullptr;
    QAction *moveRight = nullptr;
    QAction *rotateLeft = nullptr;  // counterclockwise
    QAction *rotateRight = nullptr; // clockwise
};

// Adds the photo-underlay toolbar to window and, when viewMenu is given, its toggle to that menu. Only the
// choose-photo entry is connected (to choosePhotoCommand, so that both run one command); the owner connects
// the moves, rotations and values and keeps them in step with the active layer.
PhotoUnderlayToolbarControls buildPhotoUnderlayToolbar(QMainWindow *window, QWidget *viewMenu,
                                                       QAction *choosePhotoCommand);

// Keeps ondrel_ui a valid library while its subsystems add their windows.
namespace ondrel::ui {
int uiLibraryAnchor() { return 0; }
}

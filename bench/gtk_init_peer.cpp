// The shell's peer from exec to GTK's answer about the display: a program that maps the same
// toolkit libraries as the shell (GTK and WebKit are on its link line and kept there) and does
// nothing but ask GTK to open the display. Without one it exits with 1.
#include <gtk/gtk.h>

int main() { return gtk_init_check(nullptr, nullptr) == FALSE ? 1 : 0; }

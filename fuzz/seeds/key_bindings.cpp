// Writes a few keyboard.ini texts for the key-binding fuzz target.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("plain", "SPACE pause\nW camera_up\nS camera_down\nA camera_left\nD camera_right\n");
    folder.Save("crlf", "F1 spell1\r\nF2 spell2\r\nHOME camera_norm\r\nKP_SLASH select_all\r\n");
    folder.Save("odd", "q\n\n  Q   walk extra\nESC pause\nTAB fly\n+ tutorial_script\n\\ w_minimap");
    return folder.ExitCode();
}

#include <QApplication>

#include "app/fleetwingapp.h"
#include "platform/qt/sessionsignals.h"
#include "res/init_resources.h"
#include "settings/servicesparser.h"
#include "settings/settings.h"

// Made in this order and destroyed in the reverse one when main returns: theSettings writes
// its file after the application has shut down, at every normal end of the program.
CFleetwingApp theApp;
CServicesParser theServices;
CSettings theSettings;

int main(int argc, char** argv) {
    // The program reads no command line: Qt gets none of the arguments either.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    InitFleetwingResources();
    win::SessionSignals sessionSignals([](int) { theApp.EndSession(); });
    return theApp.Run();
}

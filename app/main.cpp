#include <QApplication>

#include "app/fleetwingapp.h"
#include "platform/base/processworkers.h"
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
    // Every end of the process (this return, exit called inside Qt when the display goes away,
    // the session's signals) stops and joins the program's worker threads before the static
    // objects go, theSettings' write among them.
    win::StopWorkersAtExit();
    InitFleetwingResources();
    win::SessionSignals sessionSignals([](int) { theApp.EndSession(); });
    return theApp.Run();
}

// testserver --root FOLDER [--port N] [--bind ADDR] [--user U --password P]
//            [--inbox DIR] [--port-file F] [--quit-after SECONDS]
// Serves the tests and textbooks of FOLDER to the remote testing client.

#include "common/Log.h"
#include "common/comtypes.h"
#include "tools/testserver/TestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>

// Parses the options, builds the server, listens, optionally writes the port and arms a stop
// timer, then runs the event loop. Usage errors exit with 2; failures to read the folder, listen
// or write the port file exit with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Test server for the remote testing client.");
    parser.addHelpOption();
    const QCommandLineOption root("root", "Folder with the tests, textbooks, template/, info/, update/.", "FOLDER");
    const QCommandLineOption port("port", "Port to listen on; 0 picks a free one (default).", "N", "0");
    const QCommandLineOption bind("bind", "Address to listen on (default 127.0.0.1).", "ADDR", "127.0.0.1");
    const QCommandLineOption user("user", "User name of basic authentication.", "U");
    const QCommandLineOption password("password", "Password of basic authentication.", "P");
    const QCommandLineOption inbox("inbox", "Folder for uploaded results (default FOLDER/inbox).", "DIR");
    const QCommandLineOption portFile("port-file", "File that receives the port listened on.", "F");
    const QCommandLineOption quitAfter("quit-after", "Stop after this many seconds.", "SECONDS");
    parser.addOptions({root, port, bind, user, password, inbox, portFile, quitAfter});
    // process prints the help text or option errors and exits by itself.
    parser.process(app);

    if (!parser.isSet(root)) {
        std::cerr << "testserver: --root FOLDER is required\n";
        return 2;
    }
    TestServerOptions options;
    options.Root = parser.value(root).toStdString();
    if (parser.isSet(inbox))
        options.Inbox = parser.value(inbox).toStdString();
    bool ok = false;
    // toUInt fails for non-digits and negatives; values over 65535 would not fit quint16, so they
    // are refused rather than truncated.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        std::cerr << "testserver: bad --port\n";
        return 2;
    }
    options.Port = static_cast<quint16>(portValue);
    // setAddress accepts literal IPv4 or IPv6 addresses only, so a host name is refused here.
    if (!options.Bind.setAddress(parser.value(bind))) {
        std::cerr << "testserver: bad --bind address\n";
        return 2;
    }
    if (parser.isSet(user))
        options.User = parser.value(user);
    if (parser.isSet(password))
        options.Password = parser.value(password);
    // 0 means no timer is set, and the server runs until it is stopped.
    int seconds = 0;
    if (parser.isSet(quitAfter)) {
        seconds = parser.value(quitAfter).toInt(&ok);
        if (!ok || seconds <= 0) {
            std::cerr << "testserver: bad --quit-after\n";
            return 2;
        }
    }

    std::unique_ptr<TestServer> server;
    // The constructor reads the whole folder, so a folder that cannot be listed ends the program
    // here.
    try {
        server = std::make_unique<TestServer>(options);
    } catch (...) {
        std::cerr << "testserver: cannot read " << options.Root << ": " << CurrentExceptionText() << '\n';
        return 1;
    }
    // With --port 0 the system picks the port; listening holds the real port, which the port file
    // and the banner report.
    const quint16 listening = server->Start();
    if (listening == 0) {
        std::cerr << "testserver: cannot listen on " << options.Bind.toString().toStdString() << ':'
                  << options.Port << '\n';
        return 1;
    }
    if (parser.isSet(portFile)) {
        try {
            // The file holds the decimal port and a newline, for example "49152\n", written only
            // after listening succeeded.
            WriteWholeFile(parser.value(portFile).toStdString(), std::to_string(listening) + "\n",
                           Durability::Temporary);
        } catch (...) {
            std::cerr << "testserver: cannot write the port file: " << CurrentExceptionText() << '\n';
            return 1;
        }
    }
    std::cout << "testserver: " << server->Catalog().Items.size() << " items, listening on "
              << options.Bind.toString().toStdString() << ':' << listening << std::endl;
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    // The server handles requests only while this loop runs; its return value becomes the exit
    // code.
    return app.exec();
}

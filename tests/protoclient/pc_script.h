// The script interpreter of protoclient.exe.
//
// A script is a list of commands, one per line (or one per command-line
// argument); blank lines and lines starting with '#' are skipped.  Commands
// act on the selected clients (spawn selects the new ones).  Words are split
// at blanks; double quotes group.  Output lines: "c<id> <event>" from the
// clients, "ok <command>" / "fail <command>: <why>" from checks, "echo <text>".
//
//   server ADDR              default server ("127.0.0.1:27960")
//   spawn N [NAME]           N clients with sockets, named NAME<id> (default "pc")
//   select all|N|A-B         clients the following commands act on
//   set KEY VALUE            user info (sent to the server when connected)
//   option NAME VALUE        maxpackets packetdup nodelta lanforce timeout download pure
//                            datadir fps jport
//   print [+|-]KIND...       show kinds: state cs snap ents scmd oob dl ps note gamestate,
//                            or all / none / default
//   connect [ADDR]           start the handshake
//   reconnect                connect again to the last server
//   rejoin                   the same for the clients that are disconnected
//   disconnect               leave as the real client does
//   drop                     go silent without a word (a crashed client)
//   cmd TEXT                 queue a reliable command
//   move FORWARD RIGHT UP [BUTTONS]    movement of the user commands
//   angles PITCH YAW ROLL
//   oob TEXT                 connectionless text to the server
//   rcon PASSWORD TEXT       remote console command
//   getinfo [CHALLENGE] / getstatus [CHALLENGE]
//   download REMOTE [LOCAL]  ask for a file by hand
//   wait MS                  run the clients for MS milliseconds
//   waitfor [-t MS] COND     run until every selected client meets COND (default 10 s):
//                              state NAME | active | snaps N | line TEXT
//                            "line" matches the client's event lines after the
//                            last one matched (or after "mark")
//   expect COND              the same without waiting
//   mark                     forget the event lines so far
//   cs INDEX / ents / ps     print the current config string, entities, player state
//   stats                    counters of each client
//   fuzz N [SEED]            N mutated packets on each connected client
//   echo TEXT
//   stdin                    read further commands from standard input
//   quit
#pragma once

#include <string>
#include <vector>

// Runs the commands; returns the number of failed checks.
int PC_RunScript(const std::vector<std::string> &commands);

#pragma once
// The profiles of the terminal models, one function each (built once, on first use). The registry
// (terminals/registry.h) puts them beside the outlet's terminal types.
#include "terminals/profile.h"

namespace terminali {

// Free text and the Symbol/General Code PDT family (models/pdt.cpp).
const Profilo& pdtxxx();
const Profilo& pdt3100();
const Profilo& pdt3100HY();
const Profilo& pdt6100();
const Profilo& pdt630();

// Honeywell, Dolphin, the store set-up, Allegro and PSC Falcon (models/honeywell.cpp).
const Profilo& honey();
const Profilo& honey2();
const Profilo& honey3();
const Profilo& dolphin();
const Profilo& tervallio();
const Profilo& allegro();
const Profilo& falcon();
// The Honeywell terminal's order file, in the folder of its device (the "honey/dispositivo" setting).
QString fileHoney();

// What the Meteor, Cipherlab, Datalogic and Telxon windows share (models/ordine.cpp): one plain order (no
// order or article types, no split, no closing message) for the firm "ZORNIA SNC", its lines dated as the
// order, the bar by whole steps starting again past 1100, a file that cannot be deleted told and the
// editor opened all the same; with the window's file, record rule and code rule.
Profilo ordineZornia(const QString& titolo, const QString& etichetta, std::function<QString()> file, RegolaRecord regola,
                     RegolaCodice codice);
// A file below the program's drive (unita_disco).
std::function<QString()> sottoUnita(const char* percorso);

// METEOR: its EACQ file and its dati1 file (models/meteor.cpp).
const Profilo& meteorEacq();
const Profilo& meteorDati1();
// Cipherlab 8000 and 8001 (models/cipherlab.cpp).
const Profilo& cipherlab8000();
const Profilo& cipherlab8001();
// velira, Datalogic 764 and Datalogic WCE (models/datalogic.cpp).
const Profilo& velira();
const Profilo& datalogic764();
const Profilo& datalogicWce();
// Telxon, priced from the promotions (models/telxon.cpp), and the name of its data file.
const Profilo& telxon();
QString fileTelxon();

}  // namespace terminali

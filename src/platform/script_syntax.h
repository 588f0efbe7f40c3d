// The words of the headless script language that the headless backend reads and the
// window backend's recorder writes, kept in one place so that both agree. Internal to
// the platform floor.
#pragma once

#include <cstdint>
#include <string>

// A whole-word integer in lo .. hi, decimal, 0x hexadecimal or 0 octal as strtoll reads
// them; false for anything else.
bool ParseScriptInteger(const std::string& text, long long lo, long long hi, long long* value);
// Reads a key as a script names it: an optional "CTRL+" and then 0xNN (a virtual-key
// code), F1..F12, A..Z, 0..9, TAB, SPACE, ESCAPE, ADD, SUBTRACT or SNAPSHOT. False for
// anything else, leaving key and modifiers as they were.
bool ParseScriptKey(const std::string& text, uint16_t* key, uint8_t* modifiers);
// The script's name of a key of 1 to 0xFF with its modifiers; ParseScriptKey reads it back.
std::string ScriptKeyName(uint16_t key, uint8_t modifiers);
// True when a line "WORD PATH" gives back exactly this path: not empty, no line break,
// no NUL, and no space or tab at either end (the line's ends are trimmed).
bool ScriptCanCarryPath(const std::string& path);

// The engine's dialog resources and their control numbers, named once (dialog.cpp builds the templates
// from them; the procedures and the tests use the names). Each dialog numbers its own controls, so one
// number may stand for a different control in another dialog. The id check of the suite fails on a control
// number written bare in a dialog source.
#pragma once

// Control numbers shared by the dialogs.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// ---- dialog resources ----
constexpr int kDlgHighColorWarning = 104;
constexpr int kDlg256ColorWarning = 106;
constexpr int kDlgEnvInfo = 113;
constexpr int kDlgCrash = 117;
constexpr int kDlgVolume = 119;
constexpr int kDlgVersion = 125;
constexpr int kDlgName = 129;
constexpr int kDlgVoices = 130;
constexpr int kDlgAutoMode = 131;

// ---- controls ----
// Depth warnings: "do not show this again".
constexpr int kCtlDepthDontShow = 1004;
// Environment report: the read-only text.
constexpr int kCtlEnvText = 1030;
// Crash report: the icon (its resource number).
constexpr int kCtlCrashIcon = 118;
// Volume: the three trackbars and the two test buttons.
constexpr int kCtlVolBgm = 1033;
constexpr int kCtlVolSe = 1034;
constexpr int kCtlVolSeTest = 1035;
constexpr int kCtlVolVoice = 1036;
constexpr int kCtlVolVoiceTest = 1037;
// Name entry: the five edit boxes and the standard-names button.
constexpr int kCtlNameFamily = 1030;
constexpr int kCtlNameFamilyReading = 1031;
constexpr int kCtlNameGivenReading = 1032;
constexpr int kCtlNameNick = 1033;
constexpr int kCtlNameGiven = 1036;
constexpr int kCtlNameStandard = 1037;
// Voices: one box per character (flags 0-8 in order, then flag 10, then flag 9 "other") and "everyone".
constexpr int kCtlVoiceDwessa = 1004;
constexpr int kCtlVoiceCavrel = 1005;
constexpr int kCtlVoiceHesmor = 1006;
constexpr int kCtlVoiceJorva = 1007;
constexpr int kCtlVoiceLomva = 1008;
constexpr int kCtlVoiceNevu = 1009;
constexpr int kCtlVoiceIrvu = 1010;
constexpr int kCtlVoiceAmvi = 1011;
constexpr int kCtlVoiceZelbo = 1012; // its caption waits for game flag 95
constexpr int kCtlVoiceEklune = 1013;
constexpr int kCtlVoiceOther = 1014;
constexpr int kCtlVoiceAll = 1015;
// Auto mode: the two trackbars.
constexpr int kCtlAutoMessageWait = 1033;
constexpr int kCtlAutoPageWait = 1034;

// The voice procedure counts flags 0-8 from the first box and enables the boxes through "other".
static_assert(kCtlVoiceZelbo == kCtlVoiceDwessa + 8 && kCtlVoiceOther == kCtlVoiceDwessa + 10);

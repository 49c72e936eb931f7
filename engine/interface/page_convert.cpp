/*
 * page_convert.cpp: conversion of a grey or colour page into the session's page bits.
 */
#include "engine/interface/set_param.h"

extern "C" int session_convert_page(EngineSession *) { return -1; }

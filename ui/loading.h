// The loading screen: a backdrop and a bar that fills with the archive
// loader's progress, drawn and presented once for each report it makes.
#pragma once

void LOADING_OnStart();                           // the loader's start: the screen's two textures
void LOADING_LoadTextures();
void LOADING_OnProgress(float progress, bool skip);   // draws unless skip
void LOADING_Draw(float progress);                // progress 0..1: one whole frame

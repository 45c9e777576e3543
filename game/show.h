// The scene start-up ends in until the title and the game modes exist.
#pragma once

void SHOW_Start();       // after the content has loaded: the cube object and the camera
void SHOW_SetLights();   // where the room lights will be set
void SHOW_Screen();      // where the game mode's screen will run: backdrop and click

// Connects the render device's figure draws to the figures' client halves.
#pragma once

// Installs the figure client half in the client-half factory (kind 69) and
// the figure drawing in the render device. Called once when the client
// world's graphics start.
void InstallFigureDrawing();
// Takes the drawing out of the render device again.
void RemoveFigureDrawing();

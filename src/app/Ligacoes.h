#pragma once

// Each group of commands wired into the main window. The program entry calls them all once,
// after the window exists and before start-up runs; tests call the ones they exercise.

namespace lumaro {

class TdmPrinc;
class TfrmPrincipal;

// Commands 1, 8 and 10, the start-up notice and the keys that serve the embedded registration.
void ligarCadastros(TfrmPrincipal &janela, TdmPrinc &dm);
// The query panel: commands 3, 6 and 7, the legend and the request list's row change.
void ligarConsulta(TfrmPrincipal &janela, TdmPrinc &dm);
// Command 2, receiving packages.
void ligarRecebimento(TfrmPrincipal &janela, TdmPrinc &dm);
// Commands 4, 5 and 11 and the print command's offer to accept.
void ligarResposta(TfrmPrincipal &janela, TdmPrinc &dm);

} // namespace lumaro

/* A DLL that loads but lacks the WebView2 loader's entry point: copied as
   WebView2Loader.dll into a test's folder. */
__declspec(dllexport) int keyvane_not_the_loader(void) { return 0; }

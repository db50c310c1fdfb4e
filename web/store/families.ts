// Every subsystem's store family, loaded for its registration. The app entry imports this
// once; a new family adds its line here (see README.md).
import '../accounting/store';
import '../marketing/store';
import '../pricing/store';

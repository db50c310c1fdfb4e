/** ISO-8601 UTC time of the build, fixed by vite.config.ts. */
declare const __BUILD_DATE__: string;

interface ImportMetaEnv {
  /** Build setting: the https: origin serving the public booking widget under /widget/<property id>. */
  readonly VITE_BOOKING_WIDGET_ORIGIN?: string;
  /** Build setting: the https: origin under which hosted public sites are served. */
  readonly VITE_SITES_BASE_URL?: string;
  /** Build setting: the https: address of the help site. */
  readonly VITE_HELP_URL?: string;
}

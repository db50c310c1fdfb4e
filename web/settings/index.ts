// Settings: the page over the user settings and the general booking policy.
export { Settings, type SettingsProps } from './Settings';

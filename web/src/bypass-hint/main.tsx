import { mount } from "../shared/mount";
import { BypassHintWindow } from "./BypassHintWindow";

mount(<BypassHintWindow />);
